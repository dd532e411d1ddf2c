// ParamArray: a fixed number of slots, each empty or holding a parameter
// that the array owns or only references; a parameter of type code 20
// (keyword "parray").
//
// Binary form at an offset: a signed 32-bit count N, then per slot an
// unsigned 32-bit type code T (0 for an empty slot) and, when T is not 0, an
// unsigned 32-bit body size S and the element's own S-byte body. The sizes
// let a reader skip types it cannot create. The older form, stored under
// type code 10004 and only read: N, then (when N is above 0) a common type
// code C (0xFFFFFFFF: every slot carries its own code), then per slot its
// code when C is 0xFFFFFFFF and its body without a size.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/Object.h"

class TLabel;

namespace QELbase {

class Span;

// Hosts destroy parameters through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ParamArray final : public QELapi::Param, public Allocated {
 public:
  static constexpr uint32_t kTypeCode = 20;
  static constexpr uint32_t kOldTypeCode = 10004;
  // Slot modes; any other value leaves a slot empty.
  static constexpr uint32_t kOwned = 0;
  static constexpr uint32_t kReferenced = 1;
  // Passed as a mode: the array's default mode.
  static constexpr int32_t kDefaultMode = -1;
  // Common type code of the older form: every slot carries its own.
  static constexpr uint32_t kPerSlotCodes = 0xFFFFFFFF;
  // Reads of arrays inside arrays stop at this depth with -11, so hostile
  // nesting cannot exhaust the stack.
  static constexpr int32_t kMaxReadDepth = 128;
  // Slots of the older form that take no bytes of the stream (a common
  // code of 0, empty bodies): at most this many are read.
  static constexpr int64_t kMaxSlotsWithoutBytes = 65536;

  // Makes the elements that a stored array names. Its first operation is
  // the only one the array calls.
  class ElementFactory {
   public:
    // A new element for the stored type code and slot, owned by the caller,
    // or null when it makes none.
    virtual QELapi::Param* makeElement(uint32_t typeCode, int32_t index) = 0;

   protected:
    ElementFactory() = default;
    ElementFactory(const ElementFactory&) = default;
    ElementFactory& operator=(const ElementFactory&) = default;
    ~ElementFactory() = default;
  };

  // Empty, default mode owned, no element factory.
  ParamArray() = default;
  // Owned elements are cloned, referenced ones referenced again; the
  // element factory is not copied.
  ParamArray(const ParamArray& other);
  ParamArray& operator=(const ParamArray& other);
  ~ParamArray() { freeSlots(); }

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // No text form is read: false.
  bool readText(QELapi::Creator& creator) override;
  // Type code 10004 reads the older form. A failed read leaves the array
  // empty. Counts and body sizes are checked against the bytes left in the
  // stream before anything is allocated, and a body must read within its
  // stored size (-11 otherwise); the next slot starts after the stored size.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // "< # ParamArray w/ N entries", one line per slot (keyword and element
  // text, or NULL), then ">" at the indent.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  // A negative element size is returned unchanged; -14 when the total does
  // not fit a 32-bit count.
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  int32_t count() const { return m_count; }
  // The slot's object, owned or referenced; null for an empty slot or an
  // index outside the slots.
  QELapi::Param* get(int32_t index) const;
  // The slot's object when the array owns it, else null.
  QELapi::Param* getOwned(int32_t index) const;
  // The owned object, now the caller's, or null for a referenced one; the
  // slot becomes empty either way.
  QELapi::Param* take(int32_t index);
  // Mode 0 stores an owned clone, 1 a reference, -1 the default mode, any
  // other an empty slot. An owned previous element is deleted, unless it is
  // the object being stored. A null object empties the slot; an index
  // outside the slots changes nothing.
  void setCopy(const QELapi::Param* object, int32_t index, int32_t mode);
  // As setCopy, but mode 0 takes ownership of the object itself.
  void setAdopt(QELapi::Param* object, int32_t index, int32_t mode);
  // n slots (a negative n counts as 0) and a new default mode. Without keep
  // every owned element is deleted and all slots are empty; with keep the
  // first slots keep their elements and the owned elements beyond n are
  // deleted.
  void resize(int32_t n, uint32_t defaultMode, bool keep);
  // Count 0; owned elements are deleted when asked (otherwise their owners
  // took them elsewhere).
  void clear(bool deleteOwned);
  void setElementFactory(ElementFactory* factory) { m_factory = factory; }
  uint32_t defaultMode() const { return m_defaultMode; }

 private:
  struct Slot {
    QELapi::Param* object;
    uint8_t owned;
  };

  uint32_t resolveMode(int32_t mode) const { return mode == kDefaultMode ? m_defaultMode : uint32_t(mode); }
  bool inRange(int32_t index) const { return index >= 0 && index < m_count; }
  static Slot* newSlots(int32_t n);
  void freeSlots();
  void store(int32_t index, QELapi::Param* object, bool owned);
  QELapi::Param* makeElement(uint32_t typeCode, int32_t index);
  int32_t readCurrent(Span& in);
  int32_t readOld(Span& in);
  int32_t readOldSlots(Span& in, int32_t n, uint32_t common);

  int32_t m_count = 0;
  Slot* m_slots = nullptr;
  uint32_t m_defaultMode = kOwned;
  ElementFactory* m_factory = nullptr;
};

#pragma GCC diagnostic pop

// A new empty parameter array, owned by the caller; null when the allocation fails.
QELapi::Param* newParamArray();

}  // namespace QELbase
