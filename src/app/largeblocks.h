#pragma once
// Blocks of a megabyte and more (a long text, the editor's document of it)
// come straight from the system and go back to it when freed. By default
// malloc, once such a block has been freed, serves the next ones from its
// heap, where growing a block may copy it whole: the document of a 16 MiB
// text, growing as the editor loads it, then held the window for 70 ms in
// one copy. A mapped block grows by remapping its pages.
namespace zelta {

// Called first thing in main().
void map_large_blocks();

} // namespace zelta
