/*
 * Records each protected file as 16 bytes: its index, plus a word packing the device's place in
 * devices_ (top 16 bits), the role's place in roles_ (next 8) and the line (low 40). New entries
 * wait unsorted in recent_ until 64 gather, then are sorted and merged into the newest block;
 * lookups scan recent_ and binary-search each block.
 */
#include "output_files/protected_files.h"

#include <algorithm>
#include <stdexcept>

namespace quodrel {

namespace {

constexpr int LINE_BITS = 40, ROLE_BITS = 8;

// The place of `value` in `values`, added where it is not there yet; at most `limit` places.
template <typename Value>
std::uint64_t place_of(std::vector<Value>& values, const Value& value, std::size_t limit) {
  const auto found = std::find(values.begin(), values.end(), value);
  if (found != values.end()) return static_cast<std::uint64_t>(found - values.begin());
  // A repeated value returns its existing place, so only distinct values count toward `limit`.
  if (values.size() == limit) throw std::length_error("too many kinds of protected files");
  values.push_back(value);
  return values.size() - 1;
}

}  // namespace

bool ProtectedFiles::before(const Entry& first, const Entry& second) {
  // Role and line are shifted away, so two entries of one file compare equal whatever role or line
  // they carry.
  const std::uint64_t first_device = first.place >> (LINE_BITS + ROLE_BITS);
  const std::uint64_t second_device = second.place >> (LINE_BITS + ROLE_BITS);
  return first.index != second.index ? first.index < second.index : first_device < second_device;
}

void ProtectedFiles::add(const FileIdentity& file, const std::string& role, std::uint64_t line) {
  if (!file.known || !file.regular) return;
  // A larger line would spill into the role bits.
  if (line >> LINE_BITS != 0) throw std::length_error("a line number beyond 2^40");
  const std::uint64_t device = place_of(devices_, file.device, std::size_t{1} << 16);
  const std::uint64_t role_place = place_of(roles_, role, std::size_t{1} << ROLE_BITS);
  recent_.push_back(Entry{file.index, device << (LINE_BITS + ROLE_BITS) | role_place << LINE_BITS | line});
  if (recent_.size() < RECENT) return;
  // Sorted into the newest block, which a full block's size never outgrows: no block moves.
  if (blocks_.empty() || blocks_.back().size() + recent_.size() > BLOCK) {
    blocks_.emplace_back();
    blocks_.back().reserve(BLOCK);
  }
  std::vector<Entry>& block = blocks_.back();
  std::sort(recent_.begin(), recent_.end(), before);
  const std::size_t middle = block.size();
  block.insert(block.end(), recent_.begin(), recent_.end());
  // The old entries up to `middle` are already sorted, so merging keeps the block sorted; e.g. 960
  // entries plus 64 fill exactly 1024, and the next batch opens a new block.
  std::inplace_merge(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(middle),
                     block.end(), before);
  recent_.clear();
}

const ProtectedFiles::Entry* ProtectedFiles::find(std::uint64_t index,
                                                  std::uint64_t device_place) const {
  const Entry wanted{index, device_place << (LINE_BITS + ROLE_BITS)};
  const auto same = [&](const Entry& entry) { return !before(entry, wanted) && !before(wanted, entry); };
  for (const Entry& entry : recent_) {
    if (same(entry)) return &entry;
  }
  for (const std::vector<Entry>& block : blocks_) {
    // The first entry not before the key is the file only if the key is not before it either.
    const auto found = std::lower_bound(block.begin(), block.end(), wanted, before);
    if (found != block.end() && same(*found)) return &*found;
  }
  return nullptr;
}

std::string ProtectedFiles::what(const FileIdentity& file) const {
  if (!file.known || file.null_device) return "";
  const auto device = std::find(devices_.begin(), devices_.end(), file.device);
  if (device == devices_.end()) return "";
  const Entry* entry = find(file.index, static_cast<std::uint64_t>(device - devices_.begin()));
  if (entry == nullptr) return "";
  const std::uint64_t line = entry->place & ((std::uint64_t{1} << LINE_BITS) - 1);
  const std::string& role = roles_[(entry->place >> LINE_BITS) & ((1u << ROLE_BITS) - 1)];
  // A line of 0 marks an entry added without a line, such as the cases file, named by its role
  // alone.
  if (line == 0) return "the " + role;
  return "the " + role + " table of line " + std::to_string(line);
}

}  // namespace quodrel
