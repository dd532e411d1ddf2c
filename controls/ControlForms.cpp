// The base part of a control's three stored forms: caption, key, flags,
// transform names and effects. Classes add their own part after it.
#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "controls/ClassForms.h"
#include "controls/Control.h"
#include "controls/MultiEffect.h"
#include "controls/StoredForm.h"
#include "paramtree/ParamList.h"
#include "qel/PrimP.h"

namespace {

// The smallest stored string record and effect body, for bounding counts.
constexpr uint32_t kMinLabelBytes = 4;
constexpr uint32_t kMinEffectBytes = 4 + 4 + 4;

bool isWord(const TLabel& word, const char* text) { return word == TLabelArg(text); }

// Looks up a direct entry of the list by name. The label only lives for the call, while the result
// points into the list, so it must not be used after the list is gone.
const QELapi::Param* childOf(QELapi::ParamList& list, const char* key) {
  const TLabel path(key);
  return list.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path));
}

// An entry of another type is treated like a missing one, so readParamList falls back to its
// default instead of casting to the wrong class.
const QELapi::Param* childOfType(QELapi::ParamList& list, const char* key, uint32_t typeCode) {
  const QELapi::Param* child = childOf(list, key);
  return child && child->typeCode() == typeCode ? child : nullptr;
}

// The cast is unchecked: param must be non-null and hold a bool. Callers get it through
// childOfType with type code 1 and test it for null first.
bool boolOf(const QELapi::Param* param) { return static_cast<const QELapi::PrimP<bool>*>(param)->get(); }

}  // namespace

// Text form.

bool Control::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator) return false;
    // The key is not part of the text that writeText produces; it comes from the name the creator
    // holds for this object.
    setKey(creator->nameAt(0));
    TLabel caption;
    if (!creator->readQuoted(caption, true)) return false;
    setCaption(TLabelArg(caption));
    // The parts must be read in the order writeText writes them. The first one that fails ends the
    // reading, and what was set before it stays set.
    return readFlags(*creator) && readTransformNames(*creator) && readEffectList(*creator);
  });
}

bool Control::readFlags(QELbase::Creator& creator) {
  TLabel word;
  // The token stays in word, so the test for the opposite word below looks at the same token and
  // does not read another.
  const bool visible = creator.readToken(word) && isWord(word, "visible");
  if (!visible && !isWord(word, "invisible")) {
    creator.report(QELbase::TokenStream::kError, "Expected visible or invisible");
    return false;
  }
  setVisible(visible);
  const bool enabled = creator.readToken(word) && isWord(word, "enabled");
  if (!enabled && !isWord(word, "disabled")) {
    creator.report(QELbase::TokenStream::kError, "Expected enabled or disabled");
    return false;
  }
  m_enabled = enabled ? 1 : 0;
  return true;
}

bool Control::readTransformNames(QELbase::Creator& creator) {
  // An empty list may also stand as a single "<>", so that form is tried when no lone "<" is
  // found. Neither form present makes the reading fail.
  if (!creator.expect("<", false)) return creator.expect("<>", true);
  TLabel name;
  // Reads names until something other than a quoted string follows, which must then be the closing
  // ">". This accepts both layouts of writeText, one name per line or a single name between the
  // brackets.
  while (creator.readQuoted(name, false)) {
    addTransform(TLabelArg(name));
    name.clear();
  }
  return creator.expect(">", true);
}

bool Control::readEffectList(QELbase::Creator& creator) {
  TLabel word;
  creator.readToken(word);
  if (isWord(word, "doesNotAffectOthers")) return true;
  if (!isWord(word, "affectsOthers")) {
    creator.report(QELbase::TokenStream::kError, "Expected affectsOthers or doesNotAffectOthers");
    return false;
  }
  // The closed form is probed before the open one. If both are absent, "<>" is asked for once more
  // with true, and its failure becomes the result.
  if (creator.expect("<>", false)) return true;
  if (!creator.expect("<", false)) return creator.expect("<>", true);
  while (!creator.expect(">", false)) {
    // Guards the loop against input that ends before the ">": with nothing left to read, the list
    // is reported as unclosed and no further effect is created.
    if (!creator.skipBlanks(0)) {
      creator.report(QELbase::TokenStream::kError, "Expected closing '>'");
      return false;
    }
    // The effect is held by Owned until the vector has its pointer. Releasing only after push_back
    // means a failed read or a throwing push_back still frees it, and a stored effect has one
    // owner.
    QELbase::Owned<MultiEffect> effect(createEffect());
    if (!effect || !effect->readText(creator)) return false;
    m_effects.push_back(effect.get());
    effect.release();
  }
  return true;
}

// Writes caption and flags on one line, then the transform names, then the effects, without a line
// end after the last part; the caller adds it. An enabled, visible control without names or
// effects ends in "visible enabled", a new line and "<  > doesNotAffectOthers".
void Control::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    m_caption.writeText(out, 0, options);
    out << ' ' << (isVisible() ? "visible" : "invisible") << ' ' << (isEnabled() ? "enabled" : "disabled")
        << QELcontrols::kLineEnd;
    QELcontrols::writeIndent(out, level);
    out << '<';
    // Names are written as they stand: the older text version reads
    // backslashes literally.
    if (m_transforms.size() >= 2) {
      // Two or more names get a line each, one level deeper; none or one stays on the line of the
      // brackets, as in < "a" >.
      out << QELcontrols::kLineEnd;
      for (const TLabel& name : m_transforms) {
        QELcontrols::writeIndent(out, level + 1);
        out << '"' << name << '"' << QELcontrols::kLineEnd;
      }
      QELcontrols::writeIndent(out, level);
      out << '>';
    } else {
      out << ' ';
      if (!m_transforms.empty()) out << '"' << m_transforms.front() << '"';
      out << " >";
    }
    if (m_effects.empty()) {
      out << " doesNotAffectOthers";
      return true;
    }
    out << QELcontrols::kLineEnd;
    QELcontrols::writeIndent(out, level);
    out << "affectsOthers <" << QELcontrols::kLineEnd;
    for (const MultiEffect* effect : m_effects) {
      QELcontrols::writeIndent(out, level + 1);
      effect->writeText(out, level + 1, options);
      out << QELcontrols::kLineEnd;
    }
    QELcontrols::writeIndent(out, level);
    out << '>';
    return true;
  });
}

// For classes that add their own part: the qualified call writes just the base part even when the
// class overrides writeText, and the output is left at the indented start of a new line.
void Control::writeBaseText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  Control::writeText(out, level, options);
  out << QELcontrols::kLineEnd;
  QELcontrols::writeIndent(out, level);
}

// Description-list form.

bool Control::readParamList(QELapi::ParamList& list) {
  return QELbase::noThrow(false, [&]() -> bool {
    // Without a usable caption the key is shown instead, so m_key has to be set before this runs;
    // it is not read from the list here.
    const QELapi::Param* caption = childOfType(list, "caption", TLabel::kTypeCode);
    setCaption(TLabelArg(caption ? *static_cast<const TLabel*>(caption) : m_key));
    const QELapi::Param* visible = childOfType(list, "visible", 1);
    setVisible(visible ? boolOf(visible) : true);
    // Kept as content files expect: a control without "enabled" is disabled.
    const QELapi::Param* enabled = childOfType(list, "enabled", 1);
    setEnabled(enabled ? boolOf(enabled) : false);
    if (auto* transforms = ParamList::asList(const_cast<QELapi::Param*>(childOf(list, "transforms")))) {
      const TLabel** names = nullptr;
      const int32_t count = transforms->getNames(&names);
      // The entry names serve only as lookup keys; the transform name is the entry's string value,
      // and entries of another type are skipped. The names array belongs to this method and is
      // released after the loop.
      for (int32_t i = 0; i < count; ++i) {
        const QELapi::Param* name =
            transforms->getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i]));
        if (name && name->typeCode() == TLabel::kTypeCode)
          addTransform(TLabelArg(*static_cast<const TLabel*>(name)));
      }
      QELbase::release(names);
    }
    // Becomes false once an effect fails to read, but the loop goes on. In the update below
    // readParamList stands left of the &&, so later effects are still read after a failure.
    bool ok = true;
    if (auto* effects = ParamList::asList(const_cast<QELapi::Param*>(childOf(list, "effects")))) {
      const TLabel** names = nullptr;
      const int32_t count = effects->getNames(&names);
      for (int32_t i = 0; i < count; ++i) {
        QELapi::ParamList* description = ParamList::asList(
            effects->getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i])));
        // Entries that are not lists are passed over without making the result false.
        if (!description) continue;
        MultiEffect* effect = createEffect();
        if (!effect) continue;
        // Kept also when its reading failed: what it read stays.
        ok = effect->readParamList(*description) && ok;
        m_effects.push_back(effect);
      }
      QELbase::release(names);
    }
    return ok;
  });
}

// Binary form.

int32_t Control::size() const {
  // Must add up the same fields that toStream writes. The sum is kept in 64 bits so it cannot wrap
  // before the limit check at the end. With a caption of 12 bytes, a key of 8 and no names or
  // effects it is 10 + 20 = 30.
  int64_t total = 1 + 1 + 4 + 4;  // flags and the two counts
  for (const QELapi::Param* label : {&m_caption, &m_key}) {
    const int32_t r = label->size();
    // A negative size is an error code and goes to the caller unchanged; adding it would give a
    // plausible but wrong total.
    if (r < 0) return r;
    total += r;
  }
  for (const TLabel& name : m_transforms) {
    const int32_t r = name.size();
    if (r < 0) return r;
    total += r;
  }
  for (const MultiEffect* effect : m_effects) {
    const int32_t r = effect->size();
    if (r < 0) return r;
    total += r;
  }
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

// The field order is the stored format and has to match fromStream: caption, key, enabled,
// visible, names, effects. Note that enabled comes before visible here, the reverse of the text
// form.
int32_t Control::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    // The helpers move this position on as they write. r carries the first error, and each later
    // step runs only while r is not negative.
    int64_t at = offset;
    int32_t r = QELcontrols::writeBody(out, &at, m_caption);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, m_key);
    if (r >= 0) r = QELcontrols::writeU8(out, &at, m_enabled ? 1 : 0);
    if (r >= 0) r = QELcontrols::writeU8(out, &at, m_visible ? 1 : 0);
    if (r >= 0) r = QELcontrols::writeU32(out, &at, uint32_t(m_transforms.size()));
    for (size_t i = 0; r >= 0 && i < m_transforms.size(); ++i)
      r = QELcontrols::writeBody(out, &at, m_transforms[i]);
    if (r >= 0) r = QELcontrols::writeU32(out, &at, uint32_t(m_effects.size()));
    for (size_t i = 0; r >= 0 && i < m_effects.size(); ++i)
      r = QELcontrols::writeBody(out, &at, *m_effects[i]);
    // The result is the length written, not the end position: starting at 100 and ending at 130
    // gives 30.
    return r < 0 ? r : int32_t(at - offset);
  });
}

// For classes that add their own part: reads the base part, then leaves span just behind it. If
// the base took 30 bytes, span stands at offset + 30, where the class's own fields begin.
int32_t Control::readBasePart(std::istream& in, int32_t offset, uint32_t storedCode, QELbase::Span* span) {
  int32_t r = QELcontrols::spanAt(in, offset, span);
  if (r < 0) return r;
  if ((r = Control::fromStream(in, offset, storedCode)) < 0) return r;
  return span->skip(uint64_t(r));
}

int32_t Control::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    // Stays alive for the whole read, because the effect bodies are read inside it. A refused
    // level returns before a field is changed.
    const ParamList::ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    QELbase::Span span;
    int32_t r = QELcontrols::spanAt(in, offset, &span);
    if (r < 0) return r;
    if ((r = QELcontrols::readLabel(in, span, m_caption)) < 0) return r;
    if ((r = QELcontrols::readLabel(in, span, m_key)) < 0) return r;
    uint8_t enabled = 0, visible = 0;
    if ((r = span.read(enabled)) < 0 || (r = span.read(visible)) < 0) return r;
    // Any non-zero byte counts as true and is stored as 1.
    m_enabled = enabled ? 1 : 0;
    m_visible = visible ? 1 : 0;
    int32_t names = 0;
    // The smallest record size bounds the count before the loop starts: 100 names need at least
    // 400 bytes, so a damaged count is not followed blindly.
    if ((r = QELcontrols::readCount(span, kMinLabelBytes, &names)) < 0) return r;
    // The old names go only once the new count has been accepted. A failure inside the loop leaves
    // the names read so far.
    m_transforms.clear();
    for (int32_t i = 0; i < names; ++i) {
      TLabel name;
      if ((r = QELcontrols::readLabel(in, span, name)) < 0) return r;
      m_transforms.push_back(std::move(name));
    }
    int32_t effects = 0;
    if ((r = QELcontrols::readCount(span, kMinEffectBytes, &effects)) < 0) return r;
    clearEffects();
    for (int32_t i = 0; i < effects; ++i) {
      QELbase::Owned<MultiEffect> effect(createEffect());
      // Unlike in readParamList, a missing effect cannot be skipped: its body would remain unread
      // and the next read would start in the middle of it.
      if (!effect) return kStreamInvalid;
      if ((r = QELcontrols::readBody(in, span, *effect, effect->typeCode())) < 0) return r;
      m_effects.push_back(effect.get());
      effect.release();
    }
    // The number of bytes consumed, which readBasePart uses to skip the base part.
    return int32_t(span.position() - offset);
  });
}
