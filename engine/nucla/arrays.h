// Fixed arrays, owning pointer arrays and matrices.
//
// simple_slice views a contiguous array it does not own. simple_vector owns a fixed-size array (copies are
// deep). simple_ivector and an owning ivector own the objects their pointers point to and delete them,
// last to first, skipping nulls. simple_matrix is a row-major rows x columns array. flex_matrix stores its
// columns separately as counted blocks, so two matrices can share a column.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "nucla/huge_pages.h"
#include "nucla/refcount.h"

namespace nucla {

template <class T>
class simple_slice {
 public:
  using value_type = T;
  using iterator = T*;

  simple_slice() noexcept = default;
  simple_slice(T* begin, T* end) noexcept : begin_(begin), end_(end) {}
  simple_slice(T* begin, std::size_t n) noexcept : begin_(begin), end_(begin + n) {}

  T* begin() const noexcept { return begin_; }
  T* end() const noexcept { return end_; }
  T* data() const noexcept { return begin_; }
  std::size_t size() const noexcept { return std::size_t(end_ - begin_); }
  bool empty() const noexcept { return begin_ == end_; }
  // REQUIRES: i < size().
  T& operator[](std::size_t i) const noexcept { return begin_[i]; }

 protected:
  T* begin_ = nullptr;
  T* end_ = nullptr;
};

// Owns an array of a size fixed at construction. Elements of scalar types start uninitialised unless a
// fill value is given.
template <class T>
class simple_vector : public simple_slice<T> {
 public:
  simple_vector() noexcept = default;
  explicit simple_vector(std::size_t n) { take(n ? new T[n] : nullptr, n); }
  simple_vector(std::size_t n, const T& fill) : simple_vector(n) { std::fill(this->begin_, this->end_, fill); }
  simple_vector(const simple_vector& other) : simple_vector(other.size()) {
    std::copy(other.begin_, other.end_, this->begin_);
  }
  simple_vector(simple_vector&& other) noexcept { swap(other); }
  simple_vector& operator=(simple_vector other) noexcept {
    swap(other);
    return *this;
  }
  ~simple_vector() { delete[] this->begin_; }

  void swap(simple_vector& other) noexcept {
    std::swap(this->begin_, other.begin_);
    std::swap(this->end_, other.end_);
  }
  simple_slice<T> slice() const noexcept { return simple_slice<T>(this->begin_, this->end_); }

 private:
  void take(T* p, std::size_t n) noexcept {
    this->begin_ = p;
    this->end_ = p + n;
  }
};

// A fixed array of pointers that owns the objects pointed to.
template <class T>
class simple_ivector : public simple_vector<T*> {
 public:
  simple_ivector() noexcept = default;
  explicit simple_ivector(std::size_t n) : simple_vector<T*>(n, nullptr) {}
  simple_ivector(simple_ivector&&) noexcept = default;
  simple_ivector& operator=(simple_ivector&& other) noexcept {
    simple_ivector gone(std::move(other));
    this->swap(gone);
    return *this;
  }
  simple_ivector(const simple_ivector&) = delete;
  simple_ivector& operator=(const simple_ivector&) = delete;
  ~simple_ivector() {
    for (std::size_t i = this->size(); i-- > 0;) delete (*this)[i];
  }
};

// A vector of pointers that, when owning, deletes the objects pointed to on destruction.
template <class T>
class ivector : public std::vector<T*> {
 public:
  explicit ivector(bool owning = true) noexcept : owning_(owning) {}
  ivector(ivector&& other) noexcept : std::vector<T*>(std::move(other)), owning_(other.owning_) {}
  ivector& operator=(ivector&& other) noexcept {
    if (this != &other) {
      delete_items();
      std::vector<T*>::operator=(std::move(other));
      owning_ = other.owning_;
    }
    return *this;
  }
  ivector(const ivector&) = delete;
  ivector& operator=(const ivector&) = delete;
  ~ivector() { delete_items(); }

  // When owning, deletes every object from the last to the first (nulls skipped) and empties the vector.
  void delete_items() noexcept {
    if (owning_) {
      for (std::size_t i = this->size(); i-- > 0;) delete (*this)[i];
    }
    this->clear();
  }
  bool owning() const noexcept { return owning_; }
  void set_owning(bool owning) noexcept { owning_ = owning; }

 private:
  bool owning_;
};

// A non-owning rows x columns view, element (r, c) at r * columns + c.
template <class T>
class matrix_slice {
 public:
  matrix_slice() noexcept = default;
  matrix_slice(T* elements, std::size_t rows, std::size_t columns) noexcept
      : elements_(elements), rows_(rows), columns_(columns) {}

  std::size_t rows() const noexcept { return rows_; }
  std::size_t columns() const noexcept { return columns_; }
  bool empty() const noexcept { return rows_ == 0 || columns_ == 0; }
  // REQUIRES: r < rows(), c < columns().
  T& operator()(std::size_t r, std::size_t c) const noexcept { return elements_[r * columns_ + c]; }
  T* data() const noexcept { return elements_; }

 protected:
  T* elements_ = nullptr;
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
};

// Owns its elements (value-initialised); assigning a new matrix releases the old elements.
template <class T>
class simple_matrix : public matrix_slice<T> {
 public:
  simple_matrix() noexcept = default;
  simple_matrix(std::size_t rows, std::size_t columns) {
    const std::size_t n = rows * columns;
    if (n) this->elements_ = new T[n]();
    this->rows_ = rows;
    this->columns_ = columns;
  }
  simple_matrix(simple_matrix&& other) noexcept { swap(other); }
  simple_matrix& operator=(simple_matrix&& other) noexcept {
    simple_matrix gone(std::move(other));
    swap(gone);
    return *this;
  }
  simple_matrix(const simple_matrix&) = delete;
  simple_matrix& operator=(const simple_matrix&) = delete;
  ~simple_matrix() { delete[] this->elements_; }

  void swap(simple_matrix& other) noexcept {
    std::swap(this->elements_, other.elements_);
    std::swap(this->rows_, other.rows_);
    std::swap(this->columns_, other.columns_);
  }
};

// A matrix stored by columns; each column is a counted block that other matrices may share.
template <class T>
class flex_matrix {
 public:
  // Memory that the columns of a matrix made at once share: one allocation instead of one per column.
  class column_block_t : public PTRefCountImp<PInterlockedCounter> {
   public:
    explicit column_block_t(size_t bytes) : buffer(bytes) {}
    huge_buffer buffer;
  };
  using block_ptr = PTDirectSmartPtr<column_block_t>;

  // A column of a megabyte or more lies in whole huge pages of its own (huge_pages.h): a large cube's columns
  // are written once and then scanned whole or read at scattered records.
  class column_data_t : public PTRefCountImp<PInterlockedCounter> {
   public:
    // `rows` elements, not initialised for scalar types (zero in huge pages).
    explicit column_data_t(uint32_t rows) {
      static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
      const size_t bytes = size_t(rows) * sizeof(T);
      T* data = nullptr;
      if (bytes >= kWholeHugePagesFrom) {
        data = static_cast<T*>(map_huge_pages(bytes));
        if (!data) throw std::bad_alloc();
        mapped_ = true;
      } else if (rows) {
        data = new T[rows];
      }
      values = simple_slice<T>(data, rows);
    }
    // `rows` elements at `offset` bytes into a shared block (zero).
    column_data_t(uint32_t rows, const block_ptr& block, size_t offset)
        : values(reinterpret_cast<T*>(block->buffer.data() + offset), rows), block_(block) {}
    ~column_data_t() override {
      if (block_) return;
      if (mapped_)
        unmap_huge_pages(values.data(), values.size() * sizeof(T));
      else
        delete[] values.data();
    }
    column_data_t(const column_data_t&) = delete;
    column_data_t& operator=(const column_data_t&) = delete;
    simple_slice<T> values;

   private:
    block_ptr block_;
    bool mapped_ = false;
  };
  using column_ptr = PTDirectSmartPtr<column_data_t>;

  flex_matrix() noexcept = default;
  flex_matrix(uint32_t rows, uint32_t columns) : rows_(rows) {
    columns_.reserve(columns);
    data_.reserve(columns);
    reserve_columns(columns);
    for (uint32_t c = 0; c < columns; ++c) add_column();
  }

  // The next `n` columns added share one block when they together reach a megabyte: a cube of a hundred
  // thousand records then fills its columns in a few huge pages instead of a small page per 4 KB of each.
  void reserve_columns(uint32_t n) {
    const size_t stride = (size_t(rows_) * sizeof(T) + 63) & ~size_t(63);
    if (n < 2 || rows_ == 0 || stride * n < kWholeHugePagesFrom) return;
    pending_.block = block_ptr(new column_block_t(stride * n));
    pending_.next = 0;
    pending_.left = n;
  }

  uint32_t rows() const noexcept { return rows_; }
  uint32_t columns() const noexcept { return uint32_t(columns_.size()); }

  // Appends a new column of rows() elements and answers its number.
  uint32_t add_column() {
    if (pending_.left == 0) return add_column(column_ptr(new column_data_t(rows_)));
    const uint32_t number = add_column(column_ptr(new column_data_t(rows_, pending_.block, pending_.next)));
    pending_.next += (size_t(rows_) * sizeof(T) + 63) & ~size_t(63);
    if (--pending_.left == 0) pending_ = pending_block_t();
    return number;
  }
  // Appends a column shared with another matrix.
  // REQUIRES: the column holds rows() elements.
  uint32_t add_column(const column_ptr& column) {
    data_.reserve(columns_.size() + 1);
    columns_.push_back(column);
    data_.push_back(column->values.data());
    return uint32_t(columns_.size() - 1);
  }

  const column_ptr& column(uint32_t c) const noexcept { return columns_[c]; }
  // The first element of column c.
  T* column_data(uint32_t c) const noexcept { return data_[c]; }
  // REQUIRES: r < rows(), c < columns().
  T& operator()(uint32_t r, uint32_t c) const noexcept { return data_[c][r]; }

 private:
  uint32_t rows_ = 0;
  std::vector<column_ptr> columns_;
  std::vector<T*> data_;
  // The block reserve_columns made, the offset of its next column and the columns it has room for yet. Neither
  // a copy nor a move takes it along: two matrices never place columns in one block's same room.
  struct pending_block_t {
    block_ptr block;
    size_t next = 0;
    uint32_t left = 0;
    pending_block_t() = default;
    pending_block_t(const pending_block_t&) noexcept {}
    pending_block_t& operator=(const pending_block_t&) noexcept {
      block = block_ptr();
      next = 0;
      left = 0;
      return *this;
    }
  };
  pending_block_t pending_;
};

}  // namespace nucla
