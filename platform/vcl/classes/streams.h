#pragma once
// Streams with 64-bit positions. Read and Write may move fewer bytes than asked (the count moved is returned);
// ReadBuffer and WriteBuffer move all or raise EReadError "Stream read error" / EWriteError "Stream write error".
// Seek answers the new position, or a negative number when the stream cannot get there.
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/classes/object.h"

namespace vcl {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
  VCL_CLASS(TStream, TObject)
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t size);

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from the source's position; count 0 copies the whole source from its start.
  int64_t CopyFrom(TStream* source, int64_t count);

 protected:
  // The text of WriteBuffer's EWriteError: "Stream write error", and what a stream knows of the failure.
  virtual std::string WriteErrorText() const { return "Stream write error"; }
};

// An in-memory stream over a growable buffer.
class TMemoryStream : public TStream {
  VCL_CLASS(TMemoryStream, TStream)
  TMemoryStream() = default;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  // The buffer; valid until the next write or resize.
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  void Clear();
  void LoadFromStream(TStream* source);
  void LoadFromFile(const std::string& file_name);
  void SaveToStream(TStream* dest);
  void SaveToFile(const std::string& file_name);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Open modes of TFileStream: one access mode, optionally or-ed with a share mode (advisory on this platform).
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,  // create or empty an existing file, open for writing and reading
};

// A file stream over a descriptor. Raises EFCreateError "Cannot create file %s" or EFOpenError "Cannot open file
// %s" (with the system's reason appended) when the file cannot be had.
class TFileStream : public TStream {
  VCL_CLASS(TFileStream, TStream)
  TFileStream(const std::string& file_name, uint16_t mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return file_name_; }
  int Handle() const { return fd_; }
  // The system's error number of the last write that moved fewer bytes than asked (ENOSPC, EFBIG...), 0 when none
  // failed.
  int WriteErrno() const { return write_errno_; }

 protected:
  // "Stream write error on file <name>. <the system's text of the failure>".
  std::string WriteErrorText() const override;

 private:
  std::string file_name_;
  int fd_ = -1;
  int write_errno_ = 0;
};

// A stream over a string of bytes.
class TStringStream : public TStream {
  VCL_CLASS(TStringStream, TStream)
  explicit TStringStream(std::string data = "") : data_(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::string& DataString() const { return data_; }
  std::string ReadString(int64_t count);
  void WriteString(const std::string& s) { Write(s.data(), static_cast<int64_t>(s.size())); }

 private:
  std::string data_;
  int64_t pos_ = 0;
};

}  // namespace vcl
