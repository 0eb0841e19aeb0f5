/*
 * Moves bytes to and from memory, strings and file descriptors through one Read, Write and Seek
 * interface. The base stream builds exact-count transfers, copying and a default Size on those
 * three calls, so each subclass supplies only the raw moves. The two in-memory streams share one
 * position rule: a position may lie past the end, where a read gives 0 and a write first grows the
 * data. A failed file write leaves its error number behind for the text that WriteBuffer raises.
 */
#include "vcl/classes/streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vcl/classes/file_replace.h"
#include "vcl/rtl/format.h"

namespace vcl {
namespace {

// New position for an in-memory stream; negative when it would fall before the start.
int64_t seek_in(int64_t pos, int64_t size, int64_t offset, TSeekOrigin origin) {
  // An unknown origin becomes base -1 and is refused. With size 10 and position 4, offset -5 from
  // soCurrent is refused, while offset 5 from soEnd gives 15, past the end but valid.
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos : origin == soEnd ? size : -1;
  if (base < 0) return -1;
  if (offset < 0 && base + offset < 0) return -1;
  // Compared by subtraction because base + offset could itself overflow, which is undefined for
  // signed integers.
  if (offset > 0 && base > INT64_MAX - offset) return -1;
  return base + offset;
}

}  // namespace

int64_t TStream::Size() {
  // Finds the size by seeking to the end and back, so a stream that relies on this must be
  // seekable; the old position is restored.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {
  throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count never reaches Read, so the buffer may then be null. After a short read the bytes
  // already taken stay consumed; the position is not put back.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError(WriteErrorText());
}

int64_t TStream::CopyFrom(TStream* source, int64_t count) {
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  const int64_t chunk = int64_t{64} * 1024;
  // The buffer is no larger than the copy needs: 100000 bytes go as one step of 65536 and one of
  // 34464.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min(count, chunk)));
  int64_t left = count;
  while (left > 0) {
    int64_t step = std::min(left, chunk);
    // A source that runs short raises here, with the earlier chunks already written to this
    // stream.
    source->ReadBuffer(buf.data(), step);
    WriteBuffer(buf.data(), step);
    left -= step;
  }
  return count;
}

// ---- TMemoryStream -------------------------------------------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek can leave the position past the end; this test keeps the subtraction below positive.
  if (count <= 0 || pos_ >= Size()) return 0;
  int64_t take = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(take));
  pos_ += take;
  return take;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Growing fills any gap with zeros: with size 4 and position 6, writing 2 bytes gives size 8
  // with bytes 4 and 5 zero.
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t new_pos = seek_in(pos_, Size(), offset, origin);
  // A refused seek leaves the position where it was.
  if (new_pos >= 0) pos_ = new_pos;
  return new_pos;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Stream size cannot be negative");
  data_.resize(static_cast<size_t>(size));
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  // clear alone keeps the capacity; this asks for the memory to be given back.
  data_.shrink_to_fit();
  pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* source) {
  source->SetPosition(0);
  int64_t size = source->Size();
  // The old contents are replaced from here on, so a read that fails below leaves the buffer
  // resized and not restored.
  SetSize(size);
  if (size) source->ReadBuffer(data_.data(), size);
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TMemoryStream::SaveToStream(TStream* dest) {
  // Writes the whole buffer whatever the current position, and leaves that position alone.
  dest->WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& file_name) {
  ReplaceFileWith(file_name, [this](TStream* stream) { SaveToStream(stream); });
}

// ---- TFileStream ---------------------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& file_name, uint16_t mode) : file_name_(file_name) {
  // Compared whole, before any masking: the low bits of 0xFF00 are zero and would pass for
  // fmOpenRead.
  if (mode == fmCreate) {
    fd_ = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw EFCreateError(Format("Cannot create file %s. %s", {file_name, std::strerror(errno)}));
    return;
  }
  // The low two bits hold the access mode and bits 4 to 7 the share mode: 0x0022 splits into
  // fmOpenReadWrite and fmShareDenyWrite.
  int access = mode & 3;
  int flags = (access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  fd_ = ::open(file_name.c_str(), flags);
  if (fd_ < 0) throw EFOpenError(Format("Cannot open file %s. %s", {file_name, std::strerror(errno)}));
  // Share modes are advisory here: a reader that denies writing takes a shared lock when it can.
  int share = mode & 0xF0;
  // LOCK_NB keeps the open from waiting, and the result is ignored, so a lock held elsewhere does
  // not make the open fail.
  if (share == fmShareExclusive)
    ::flock(fd_, LOCK_EX | LOCK_NB);
  else if (share == fmShareDenyWrite)
    ::flock(fd_, LOCK_SH | LOCK_NB);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (total < count) {
    ssize_t got = ::read(fd_, bytes + total, static_cast<size_t>(count - total));
    // A signal may interrupt the call before any byte moves; that is retried, while end of file or
    // another error ends the loop with the count so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += got;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  while (total < count) {
    ssize_t written = ::write(fd_, bytes + total, static_cast<size_t>(count - total));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      write_errno_ = written < 0 ? errno : ENOSPC;  // nothing written without an error: no room
      break;
    }
    total += written;
  }
  return total;
}

std::string TFileStream::WriteErrorText() const {
  // Still zero when WriteBuffer refuses a negative count without calling Write, so the plain text
  // is used.
  if (!write_errno_) return TStream::WriteErrorText();
  return Format("Stream write error on file %s. %s", {file_name_, std::strerror(write_errno_)});
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : -1;
  if (whence < 0) return -1;
  return ::lseek(fd_, offset, whence);
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(fd_, size) != 0) throw EStreamError(Format("Cannot set the size of file %s", {file_name_}));
  // ftruncate does not move the file offset; left past the new end, the next write would leave a
  // gap of zeros.
  if (Position() > size) Seek(size, soBeginning);
}

// ---- TStringStream -------------------------------------------------------------------------------------------

int64_t TStringStream::Read(void* buffer, int64_t count) {
  int64_t size = static_cast<int64_t>(data_.size());
  if (count <= 0 || pos_ >= size) return 0;
  int64_t take = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(take));
  pos_ += take;
  return take;
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t new_pos = seek_in(pos_, static_cast<int64_t>(data_.size()), offset, origin);
  if (new_pos >= 0) pos_ = new_pos;
  return new_pos;
}

void TStringStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Stream size cannot be negative");
  data_.resize(static_cast<size_t>(size));
  if (pos_ > size) pos_ = size;
}

std::string TStringStream::ReadString(int64_t count) {
  // Cut to what is left: with 10 bytes and position 7, asking for 5 returns 3 and moves the
  // position to 10.
  int64_t take = std::max<int64_t>(0, std::min(count, static_cast<int64_t>(data_.size()) - pos_));
  std::string chunk = data_.substr(static_cast<size_t>(pos_), static_cast<size_t>(take));
  pos_ += take;
  return chunk;
}

}  // namespace vcl
