// The headless back end's record of sound operations ("GunSound restart"),
// read as a list of strings. A frame may play tens of thousands of sounds
// (every block of a huge map explodes on the first frame), and the game
// knows only a few dozen distinct ones: each is kept once and the record
// holds its number, so noting a sound allocates nothing.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

class SoundLog {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    const_iterator() = default;
    const_iterator(const SoundLog* log, std::size_t at) : log_(log), at_(at) {}
    reference operator*() const { return (*log_)[at_]; }
    pointer operator->() const { return &(*log_)[at_]; }
    reference operator[](difference_type n) const { return (*log_)[at_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --at_;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      at_ += static_cast<std::size_t>(n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= static_cast<std::size_t>(n);
      return *this;
    }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.at_ != b.at_; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.at_ < b.at_; }
    friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.at_ > b.at_; }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.at_ <= b.at_; }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.at_ >= b.at_; }

   private:
    const SoundLog* log_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;
  using size_type = std::size_t;
  using reference = const std::string&;
  using const_reference = const std::string&;

  // Notes "FIELD OP".
  void Note(std::string_view field, std::string_view operation);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  const std::string& operator[](std::size_t n) const { return texts_[entries_[n]].text; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, entries_.size()}; }

  operator std::vector<std::string>() const { return {begin(), end()}; }
  friend bool operator==(const SoundLog& log, const std::vector<std::string>& list) {
    return log.size() == list.size() && std::equal(list.begin(), list.end(), log.begin());
  }
  friend bool operator==(const std::vector<std::string>& list, const SoundLog& log) { return log == list; }
  friend bool operator!=(const SoundLog& log, const std::vector<std::string>& list) { return !(log == list); }
  friend bool operator!=(const std::vector<std::string>& list, const SoundLog& log) { return !(log == list); }

 private:
  struct Text {
    std::size_t fieldLength;
    std::string text;  // FIELD, a space, OP
  };
  std::vector<Text> texts_;
  std::vector<std::uint32_t> entries_;
  std::uint32_t last_ = 0;  // the text noted last: a frame's sounds come in runs
};

}  // namespace hk
