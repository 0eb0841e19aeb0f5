#pragma once
// TList (untyped pointers, nil allowed), TStrings and TStringList.
//  - Index errors raise EListError / EStringListError "List index out of bounds (%d)".
//  - A sorted TStringList keeps its order on Add (Duplicates decides about equal strings) and refuses Insert.
//  - CaseSensitive false (the default) compares with CompareText, ASCII case folded; true compares bytes.
//  - Text joins lines with '\n' after each; setting it splits on CR, LF and CR LF.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/classes/closure.h"
#include "vcl/classes/persistent.h"

namespace vcl {

class TStream;

class TList : public TObject {
  VCL_CLASS(TList, TObject)
  TList() = default;
  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  int Remove(void* item);  // index it had, -1 when absent
  void* Extract(void* item);
  int IndexOf(void* item) const;
  void* Get(int index) const;
  void Put(int index, void* item);
  void* operator[](int index) const { return Get(index); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  int Count() const { return static_cast<int>(items_.size()); }
  void SetCount(int count);
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int capacity);
  void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);
  // Removes every nil item.
  void Pack();
  void Sort(const std::function<int(void*, void*)>& compare);

 private:
  void check(int index) const;
  std::vector<void*> items_;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
  VCL_CLASS(TStrings, TPersistent)
  TStrings() = default;

  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s);
  virtual TObject* GetObject(int index) const {
    (void)index;
    return nullptr;
  }
  virtual void PutObject(int index, TObject* object) {
    (void)index;
    (void)object;
  }
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void InsertObject(int index, const std::string& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, TObject* object);
  virtual int IndexOf(std::string_view s) const;
  virtual void Exchange(int a, int b);
  void Move(int from, int to);
  void AddStrings(const TStrings* strings);
  int IndexOfObject(const TObject* object) const;

  std::string Strings(int index) const { return Get(index); }
  std::string operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }

  // "name=value" pairs.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  void SetValue(std::string_view name, const std::string& value);  // an empty value deletes the pair

  virtual std::string Text() const;
  virtual void SetText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter = ',';
  char QuoteChar = '"';

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }

  void LoadFromFile(const std::string& file_name);
  void SaveToFile(const std::string& file_name) const;
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;

  void Assign(TPersistent* source) override;
  // Streams the lines as the defined property "Strings", a list of strings.
  void DefineProperties(TFiler* filer) override;
  bool Equals(const TStrings* other) const;

 protected:
  virtual void SetUpdateState(bool updating) { (void)updating; }
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

 private:
  int update_count_ = 0;
};

class TStringList : public TStrings {
  VCL_CLASS(TStringList, TStrings)
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  void Insert(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;
  int AddObject(const std::string& s, TObject* object) override;
  int IndexOf(std::string_view s) const override;
  void Exchange(int a, int b) override;

  // Binary search of a sorted list: true when found; `index` is the place it is or would go.
  bool Find(std::string_view s, int& index) const;
  void Sort();
  void CustomSort(const std::function<int(TStringList*, int, int)>& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool cs);
  // When set, the list frees its objects as they are deleted and when it is destroyed.
  bool OwnsObjects = false;

  TClosure<void(TObject*)> OnChange;
  TClosure<void(TObject*)> OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;
  void Changed();
  void Changing();

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  void check(int index) const;
  void insert_item(int index, const std::string& s, TObject* object);
  std::vector<Item> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace vcl
