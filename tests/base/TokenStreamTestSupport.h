// Helpers shared by the token stream tests.
#pragma once

#include <cstdarg>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "base/UserMessage.h"
#include "tests/TestSupport.h"

namespace qeltest {

// The characters of a string as codes.
inline std::u32string codes(const TLabel& text) {
  std::u32string out;
  for (int32_t i = 0; i < text.length(); ++i) out.push_back(char32_t(text.charAt(i)));
  return out;
}

inline std::u32string codes(const std::string& text) {
  std::u32string out;
  for (unsigned char c : text) out.push_back(c);
  return out;
}

inline TLabel pathLabel(const std::filesystem::path& path) {
  const std::u16string text = path.u16string();
  return TLabel(text.c_str());
}

// Registers itself as the process's user-message sink and keeps every message.
class MessageSink final : public RegisteredCallback {
 public:
  int64_t messageV(uint32_t kind, bool flag, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list args) override {
    TLabel text;
    text.vformat(TLabelArg(*format), args);
    texts.push_back(qeltest::text(text));
    kinds.push_back(kind);
    flags.push_back(flag);
    captions.push_back(qeltest::text(TLabel(*caption)));
    return 0;
  }

  std::vector<std::string> texts;
  std::vector<uint32_t> kinds;
  std::vector<bool> flags;
  std::vector<std::string> captions;
};

// Every token that readToken gives, in the modes.
inline std::vector<std::u32string> allTokens(QELbase::TokenStream& stream, int32_t skipMode = 0,
                                             int32_t tokenMode = 0) {
  std::vector<std::u32string> tokens;
  TLabel token;
  // Each successful read consumes at least one character.
  while (tokens.size() < 10000 && stream.readToken(token, skipMode, tokenMode))
    tokens.push_back(codes(token));
  return tokens;
}

inline std::vector<std::u32string> words(std::initializer_list<const char*> list) {
  std::vector<std::u32string> out;
  for (const char* word : list) out.push_back(codes(std::string(word)));
  return out;
}

// A stream that reads the bytes (not owned; it lives in the object).
class BytesInput {
 public:
  explicit BytesInput(const std::string& bytes) : m_in(bytes, std::ios_base::in | std::ios_base::binary) {}
  std::istream* stream() { return &m_in; }

 private:
  std::istringstream m_in;
};

}  // namespace qeltest
