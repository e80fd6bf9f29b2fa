/*
 * Implements the JSON object as members kept in insertion order. Lookup scans the list when there
 * are eight members or fewer; above that it goes through an open-addressing table that holds
 * member positions. Adding a member probes it into that table or rebuilds the table, and erasing
 * always rebuilds it, since erasing shifts positions. Key hashes mix in a seed drawn once per
 * process. assign takes the parser's member list and folds repeated keys, so each key keeps its
 * first position and its last value.
 */
#include "json/value.h"

#include <cstring>
#include <random>

namespace connector::json {

namespace {

// Below this many members a linear scan is as fast as hashing and costs no memory.
constexpr std::size_t INDEX_THRESHOLD = 8;
// Marks a free slot; any other slot value is a position in members_.
constexpr std::uint32_t EMPTY_SLOT = 0xFFFFFFFFu;

// Chosen once per process, so that keys crafted to collide under one seed do not collide under
// the next one.
std::uint64_t process_seed() {
  // Initialised once on first use, as a function-local static; two draws are combined into one
  // 64-bit seed.
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return seed;
}

// Scrambles the word with shifts and multiplications, so the low bits that mask() keeps also
// depend on the high bits.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

std::size_t hash_key(std::string_view key) {
  constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
  // The length goes into the start value because the tail is zero-padded: without it "a" and "a\0"
  // would hash alike.
  std::uint64_t h = process_seed() ^ (key.size() * MULTIPLIER);
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t chunk;
    // memcpy reads eight bytes at any alignment.
    std::memcpy(&chunk, key.data() + i, 8);
    h = mix(h ^ chunk) * MULTIPLIER;
  }
  std::uint64_t tail = 0;
  // The last zero to seven bytes; with none left, tail stays zero.
  std::memcpy(&tail, key.data() + i, key.size() - i);
  return static_cast<std::size_t>(mix(h ^ tail ^ process_seed()));
}

}  // namespace

// Open addressing over member positions; the capacity is a power of two at least twice the size.
struct Object::Index {
  // Each slot holds a position in members_ or EMPTY_SLOT; at most half the slots are used, so
  // every probe loop reaches an empty slot.
  std::vector<std::uint32_t> slots;
  std::size_t mask() const { return slots.size() - 1; }
};

Object::Object() = default;
Object::~Object() = default;
Object::Object(Object&& other) noexcept = default;
Object& Object::operator=(Object&& other) noexcept = default;

// The table is deep-copied, since unique_ptr cannot be copied; its positions stay valid because
// the members are copied in the same order.
Object::Object(const Object& other) : members_(other.members_) {
  if (other.index_) index_ = std::make_unique<Index>(*other.index_);
}

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    members_ = other.members_;
    index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
  }
  return *this;
}

void Object::rebuild_index() {
  // With eight members or fewer the table is dropped and lookups scan the list.
  if (members_.size() <= INDEX_THRESHOLD) {
    index_.reset();
    return;
  }
  // The smallest power of two, from 16, holding twice the members: 9 members need 18 slots, so the
  // capacity is 32.
  std::size_t capacity = 16;
  while (capacity < members_.size() * 2) capacity *= 2;
  if (!index_) index_ = std::make_unique<Index>();
  index_->slots.assign(capacity, EMPTY_SLOT);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    // Linear probing: a taken slot passes the key on to the next one, wrapping at the end through
    // the mask.
    std::size_t slot = hash_key(members_[i].first) & index_->mask();
    while (index_->slots[slot] != EMPTY_SLOT) slot = (slot + 1) & index_->mask();
    index_->slots[slot] = static_cast<std::uint32_t>(i);
  }
}

void Object::index_insert(std::size_t position) {
  if (members_.size() <= INDEX_THRESHOLD) return;
  // Grows by a full rebuild before the table would pass half full: the 9th member builds 32 slots,
  // and the 17th finds 32 < 34 and rebuilds with 64.
  if (!index_ || index_->slots.size() < members_.size() * 2) {
    rebuild_index();
    return;
  }
  std::size_t slot = hash_key(members_[position].first) & index_->mask();
  while (index_->slots[slot] != EMPTY_SLOT) slot = (slot + 1) & index_->mask();
  index_->slots[slot] = static_cast<std::uint32_t>(position);
}

// Returns members_.size() when the key is absent, which callers test against.
std::size_t Object::index_of(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < members_.size(); ++i)
      if (members_[i].first == key) return i;
    return members_.size();
  }
  std::size_t slot = hash_key(key) & index_->mask();
  // An empty slot ends the probe chain; keys are never removed from the table one at a time, so no
  // chain has a gap.
  while (index_->slots[slot] != EMPTY_SLOT) {
    std::uint32_t i = index_->slots[slot];
    if (members_[i].first == key) return i;
    slot = (slot + 1) & index_->mask();
  }
  return members_.size();
}

const Value* Object::find(std::string_view key) const {
  std::size_t i = index_of(key);
  return i < members_.size() ? &members_[i].second : nullptr;
}

Value* Object::find(std::string_view key) {
  std::size_t i = index_of(key);
  return i < members_.size() ? &members_[i].second : nullptr;
}

// An existing key keeps its position and only takes the new value.
Value& Object::set(std::string key, Value value) {
  std::size_t i = index_of(key);
  if (i < members_.size()) {
    members_[i].second = std::move(value);
    return members_[i].second;
  }
  members_.emplace_back(std::move(key), std::move(value));
  index_insert(members_.size() - 1);
  return members_.back().second;
}

// Inserts a null Value when the key is absent, so reading through operator[] can grow the object,
// while find() never does.
Value& Object::operator[](std::string_view key) {
  std::size_t i = index_of(key);
  if (i < members_.size()) return members_[i].second;
  members_.emplace_back(std::string(key), Value());
  index_insert(members_.size() - 1);
  return members_.back().second;
}

// Takes the parser's list, which may repeat keys, and leaves each key once, at its first position
// with its last value.
void Object::assign(std::vector<Member>&& members) {
  members_ = std::move(members);
  index_.reset();
  // Most objects have no repeated key: check cheaply, and rebuild only when one is found.
  bool repeated = false;
  // At eight members or fewer the pairwise check costs at most 28 comparisons.
  if (members_.size() <= INDEX_THRESHOLD) {
    for (std::size_t i = 1; i < members_.size() && !repeated; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (members_[i].first == members_[j].first) {
          repeated = true;
          break;
        }
  } else {
    // Index the members one by one: a repeated key finds its first member in the index and hands
    // it its value, so that many copies of one key cost no more than as many different keys.
    std::size_t capacity = 16;
    while (capacity < members_.size() * 2) capacity *= 2;
    index_ = std::make_unique<Index>();
    index_->slots.assign(capacity, EMPTY_SLOT);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      std::size_t slot = hash_key(members_[i].first) & index_->mask();
      // Probing stops at an empty slot or at the slot already holding this key.
      while (index_->slots[slot] != EMPTY_SLOT &&
             members_[index_->slots[slot]].first != members_[i].first)
        slot = (slot + 1) & index_->mask();
      if (index_->slots[slot] != EMPTY_SLOT) {
        // A repeat: its value overwrites the first member's, and the repeat itself is dropped.
        members_[index_->slots[slot]].second = std::move(members_[i].second);
        continue;
      }
      // Compacts in place, since kept never passes i; slots record compacted positions, so they
      // stay correct after the tail is erased.
      if (kept != i) members_[kept] = std::move(members_[i]);
      index_->slots[slot] = static_cast<std::uint32_t>(kept++);
    }
    if (kept == members_.size()) return;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(kept), members_.end());
    // The rebuild sizes the table for the smaller count, or drops it when eight or fewer remain:
    // ten members with "a" three times leave eight, which go back to scanning.
    rebuild_index();
    return;
  }
  if (!repeated) return;
  // Replays the list through set(), which keeps the first position of each key and gives it the
  // last value.
  std::vector<Member> all = std::move(members_);
  members_.clear();
  index_.reset();
  for (auto& member : all) set(std::move(member.first), std::move(member.second));
}

bool Object::erase(std::string_view key) {
  std::size_t i = index_of(key);
  if (i == members_.size()) return false;
  // Members after i shift down one place, so every stored position past it is stale and the table
  // is rebuilt.
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
  rebuild_index();
  return true;
}

// Ignores order: the sizes match and every key of a has an equal value in b; keys are unique, so
// this also covers every key of b.
bool operator==(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

// Null for a value that is not an object, as well as for a missing key.
const Value* Value::get(std::string_view key) const {
  const Object* object = if_object();
  return object ? object->find(key) : nullptr;
}

}  // namespace connector::json
