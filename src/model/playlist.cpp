/*
 * Keeps the entries in one vector and checks positions before touching it, throwing EListError
 * while the list is still unchanged. Entries are moved in and out rather than copied. Adding or
 * removing can shift or reallocate them, so a reference from item_at must not be kept across such
 * a call.
 */
#include "model/playlist.h"

#include "model/errors.h"

#include <iterator>
#include <utility>

TTextItem& Playlist::item_at(int index)
{
    if (index < 0 || index >= count())
        throw zelta::EListError(index);
    return items_[static_cast<size_t>(index)];
}

const TTextItem& Playlist::item_at(int index) const
{
    return const_cast<Playlist*>(this)->item_at(index);
}

int Playlist::append(TTextItem item)
{
    items_.push_back(std::move(item));
    return count() - 1;
}

void Playlist::remove(int index)
{
    // Called only for its range check; erasing at a bad position would be undefined.
    item_at(index);
    items_.erase(items_.begin() + index);
}

TTextItem Playlist::take(int index)
{
    TTextItem item = std::move(item_at(index));
    items_.erase(items_.begin() + index);
    return item;
}

void Playlist::insert(int index, TTextItem item)
{
    if (index < 0 || index > count())
        throw zelta::EListError(index);
    items_.insert(items_.begin() + index, std::move(item));
}

void Playlist::insert(int index, std::vector<TTextItem> items)
{
    if (index < 0 || index > count())
        throw zelta::EListError(index);
    items_.insert(items_.begin() + index, std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
}

std::vector<TTextItem> Playlist::take(int index, int count)
{
    // Subtracting keeps index + count from overflowing. With 5 entries, taking 3 from index 3
    // throws, as 3 > 2, and the error names the start index.
    if (count < 0 || index < 0 || index > this->count() - count)
        throw zelta::EListError(index);
    const auto first = items_.begin() + index, last = first + count;
    std::vector<TTextItem> taken(std::make_move_iterator(first), std::make_move_iterator(last));
    // Only after the move above: erasing first would destroy the entries.
    items_.erase(first, last);
    return taken;
}

void Playlist::swap(int a, int b)
{
    std::swap(item_at(a), item_at(b));
}

void Playlist::clear()
{
    items_.clear();
}
