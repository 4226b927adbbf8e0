#pragma once
#include "model/textitem.h"

#include <utility>
#include <vector>

// The ordered list of entries. It owns them; callers hold indexes and
// look entries up again at each use.
class Playlist {
public:
    Playlist() = default;
    // Takes the entries, in their order.
    explicit Playlist(std::vector<TTextItem> entries) : items_(std::move(entries)) {}

    int count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }

    // Throws zelta::EListError for an index outside 0 .. count-1.
    TTextItem& item_at(int index);
    const TTextItem& item_at(int index) const;

    // Takes the entry; returns its index (the old count).
    int append(TTextItem item);
    void remove(int index);
    // Takes the entry out; the ones behind it move up.
    TTextItem take(int index);
    // Puts the entry at index (0 .. count); the ones from there move down.
    void insert(int index, TTextItem item);
    // Puts the entries at index (0 .. count), in their order, in one go.
    void insert(int index, std::vector<TTextItem> items);
    // Takes `count` entries out from index on, in their order.
    std::vector<TTextItem> take(int index, int count);
    // Exchanges two entries (both indexes must be valid).
    void swap(int a, int b);
    void clear();
    void reserve(int n) { items_.reserve(static_cast<size_t>(n)); }

    const std::vector<TTextItem>& entries() const { return items_; }

private:
    std::vector<TTextItem> items_;
};
