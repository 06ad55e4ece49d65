// A set of row indexes kept as disjoint half-open ranges: what an owner-data list view selects.
// Every operation costs in proportion to the ranges it touches, never to the rows they hold.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>

namespace platform::ui {

class SelectionRanges {
public:
    // Adds [begin, end), merging with the ranges it meets.
    void Add(int begin, int end) {
        if (begin >= end) return;
        auto it = ranges_.upper_bound(begin);
        if (it != ranges_.begin()) {
            auto before = std::prev(it);
            if (before->second >= begin) {
                begin = before->first;
                if (before->second > end) end = before->second;
                it = ranges_.erase(before);
            }
        }
        while (it != ranges_.end() && it->first <= end) {
            if (it->second > end) end = it->second;
            it = ranges_.erase(it);
        }
        ranges_.emplace(begin, end);
    }

    // Takes [begin, end) out, splitting the ranges it cuts.
    void Remove(int begin, int end) {
        if (begin >= end) return;
        auto it = ranges_.upper_bound(begin);
        if (it != ranges_.begin()) --it;
        while (it != ranges_.end() && it->first < end) {
            const int first = it->first;
            const int last = it->second;
            if (last <= begin) {
                ++it;
                continue;
            }
            it = ranges_.erase(it);
            if (first < begin) ranges_.emplace(first, begin);
            if (last > end) {
                ranges_.emplace(end, last);
                break;
            }
        }
    }

    bool Contains(int index) const {
        auto it = ranges_.upper_bound(index);
        if (it == ranges_.begin()) return false;
        return std::prev(it)->second > index;
    }

    // The first index at or after from in the set; -1 when there is none.
    int NextFrom(int from) const {
        auto it = ranges_.upper_bound(from);
        if (it != ranges_.begin()) {
            auto before = std::prev(it);
            if (before->second > from) return from;
        }
        return it == ranges_.end() ? -1 : it->first;
    }

    // The last index at or before from in the set; -1 when there is none.
    int PreviousFrom(int from) const {
        auto it = ranges_.upper_bound(from);
        if (it == ranges_.begin()) return -1;
        --it;
        return it->second > from ? from : it->second - 1;
    }

    // Row index removed: the ranges after it move up by one.
    void EraseIndex(int index) {
        Remove(index, index + 1);
        std::map<int, int> moved;
        for (auto& [begin, end] : ranges_) {
            if (begin > index)
                moved.emplace(begin - 1, end - 1);
            else
                moved.emplace(begin, end);
        }
        ranges_.clear();
        for (auto& [begin, end] : moved) Add(begin, end);
    }

    // Keeps the indexes below count.
    void Clip(int count) { Remove(count, INT32_MAX); }

    std::int64_t Count() const {
        std::int64_t count = 0;
        for (const auto& [begin, end] : ranges_) count += end - begin;
        return count;
    }
    bool Empty() const { return ranges_.empty(); }
    void Clear() { ranges_.clear(); }
    std::size_t RangeCount() const { return ranges_.size(); }
    const std::map<int, int>& Ranges() const { return ranges_; }

private:
    std::map<int, int> ranges_;  // begin -> end
};

}  // namespace platform::ui
