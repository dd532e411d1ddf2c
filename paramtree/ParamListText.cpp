// The text form of every list kind: "<" entries ">" (or "<>"), each entry a
// quoted label, a type keyword and the value's own text form; and the two
// list kinds that build their entries from an image set on disk.
#include <initializer_list>
#include <memory>
#include <utility>

#include "base/Creator.h"
#include "base/TokenStream.h"
#include "base/TokenStreamFiles.h"
#include "paramtree/NumberLabel.h"
#include "paramtree/ParamList.h"
#include "paramtree/TextureMap.h"

namespace {

using QELbase::Creator;
using QELbase::Owned;
using QELbase::TokenStream;

constexpr int32_t kAngleDigits = 6;

const QELapi::TString* arg(const TLabel& label) { return &label; }

// Stored labels hold no unescaped path separator: a backslash goes before
// every backslash and every "/".
void escapeLabel(TLabel& label) {
  const TLabel marks[] = {TLabel("\\"), TLabel("/")};
  label.escapeWith(marks, 2, false);
}

// The list's path from the creator's object path, with a trailing "/".
void takePathFromCreator(ParamList& list, const Creator& creator) {
  TLabel path(creator.path());
  if (!(path == TLabelArg("/"))) path.append("/");
  list.adoptPath(TLabelPtrArg(path));
}

// Hashed kinds take the value over; any other kind stores a copy. The value
// is released unless the list took it, also when the list throws.
bool insert(ParamList& list, const TLabel& label, Owned<QELapi::Param> value) {
  const QELapi::TextRef path(label);
  if (!list.isHashed()) return list.add(path, value.get(), true);
  if (!list.add(path, value.get(), false)) return false;
  value.release();
  return true;
}

// Creates a value with the objects handed to its reader on the creator's
// stack (last one on top). The stack is back where it was afterwards, also
// when the reader took less than it was handed.
QELapi::Param* createHanded(Creator& creator, const TLabel& name, const char* keyword,
                            std::initializer_list<void*> handed) {
  const int32_t before = creator.objectCount();
  for (void* object : handed) creator.pushObject(object);
  QELapi::Param* value = creator.create(name, keyword);
  while (creator.objectCount() > before) creator.popObject();
  return value;
}

TLabel angleLabel(double angle) {
  TLabel label("");
  QELparam::numberToLabel(label, 0, angle, kAngleDigits);
  return label;
}

bool isTextureMesh(const QELapi::Param& value) { return value.typeCode() == 26 || value.typeCode() == 27; }

bool readEntries(ParamList& list, Creator& creator) {
  if (!creator.expect("<", false)) return creator.expect("<>", true);
  if (creator.expect(">", false)) return true;
  for (;;) {
    if (!creator.skipBlanks(TokenStream::kDefaultMode)) {
      creator.report(TokenStream::kError, "Expected closing '>'");
      return false;
    }
    TLabel label;
    if (!creator.readQuoted(label, true)) return false;
    escapeLabel(label);
    TLabel keyword;
    if (!creator.readToken(keyword)) {
      creator.report(TokenStream::kError, "Expected type name");
      return false;
    }
    Owned<QELapi::Param> value(creator.create(label, keyword));
    if (!value) return false;
    if (!insert(list, label, std::move(value))) {
      creator.report(TokenStream::kError, "%s%Ts%s%s", "Unable to insert \"", arg(label), "\" into ParamList.",
                     "Did you repeat a label?");
      return false;
    }
    if (creator.expect(">", false)) return true;
  }
}

// The side file of an image set, opened for the description file and
// component that come next in the text, its view-angle table read; its
// reports reach the creator. Null when any step fails.
std::unique_ptr<TokenStream> openSideFile(Creator& creator, ParamList::TextureMap& map) {
  TLabel file;
  TLabel component;
  TLabel path;
  if (!creator.readQuoted(file, true) || !creator.readQuoted(component, true) ||
      !ParamList::readMTVFileName(creator, file, component, &path)) {
    return nullptr;
  }
  std::unique_ptr<TokenStream> side(QEL_NEW TokenStream());
  side->setParent(&creator);
  if (!side->openSource(path, "") || !map.read(*side)) return nullptr;
  return side;
}

// Inserts the values, held in ascending angle order, under their angles.
bool insertByAngle(ParamList& list, Creator& creator, const ParamList::TextureMap& map,
                   QELbase::Vector<Owned<QELapi::Param>>& values, const char* failure) {
  for (int32_t j = 0; j < map.getCount(); ++j) {
    if (!insert(list, angleLabel(map.getSortedAngle(j)), std::move(values[size_t(j)]))) {
      creator.report(TokenStream::kError, failure);
      return false;
    }
  }
  return true;
}

// "textureList": the description file, the component, then the prefix and
// suffix of the image files, numbered from 0 in listing order.
bool readTextureList(ParamList& list, Creator& creator) {
  ParamList::TextureMap map;
  if (!openSideFile(creator, map)) return false;
  TLabel prefix;
  TLabel suffix;
  if (!creator.readQuoted(prefix, true) || !creator.readQuoted(suffix, true)) return false;
  QELbase::Vector<Owned<QELapi::Param>> textures(size_t(map.getCount()));
  for (int32_t i = 0; i < map.getCount(); ++i) {
    TLabel file;
    file.format("%Ts%4.4d%Ts", arg(prefix), i, arg(suffix));
    Owned<QELapi::Param> texture(createHanded(creator, angleLabel(map.getSortedAngle(i)), "texture", {&file}));
    if (!texture || texture->typeCode() != 16) {
      creator.report(TokenStream::kError, "could not create texture %Ts", arg(file));
      return false;
    }
    textures[map.getSortedPosition(i)] = std::move(texture);
  }
  return insertByAngle(list, creator, map, textures, "could not insert texture into list.");
}

// Leaves the stream before the first word, true; false at the end.
bool skipTo(TokenStream& stream, const char* word) {
  TLabel token;
  for (;;) {
    stream.pushMark();
    if (!stream.readToken(token)) {
      stream.popMark();
      return false;
    }
    if (token == TLabelArg(word)) {
      stream.restoreMark();
      return true;
    }
    stream.popMark();
  }
}

// "textureMeshList": the description file and the component; the side file
// holds one texture mesh per image after its "IMAGE_INDEX" number.
bool readTextureMeshList(ParamList& list, Creator& creator) {
  ParamList::TextureMap map;
  QELbase::Vector<Owned<QELapi::Param>> meshes;
  {
    std::unique_ptr<TokenStream> side = openSideFile(creator, map);
    if (!side) return false;
    if (!skipTo(*side, "IMAGE_INDEX")) {
      side->report(TokenStream::kError, "Expected IMAGE_INDEX");
      return false;
    }
    meshes.resize(size_t(map.getCount()));
    for (int32_t i = 0; i < map.getCount(); ++i) {
      int32_t number = 0;
      if (!side->expect("IMAGE_INDEX", true) || !side->readInteger(number, true)) return false;
      Owned<QELapi::Param> mesh(
          createHanded(creator, angleLabel(map.getSortedAngle(i)), "textureMesh", {&map, side.get()}));
      if (!mesh || !isTextureMesh(*mesh)) return false;
      meshes[map.getSortedPosition(i)] = std::move(mesh);
    }
  }
  return insertByAngle(list, creator, map, meshes, "could not insert textureMesh into list.");
}

}  // namespace

bool ParamList::readText(QELapi::Creator& face) {
  return QELbase::noThrow(false, [&] {
    Creator* creator = Creator::fromApi(face);
    if (!creator) return false;
    takePathFromCreator(*this, *creator);
    const TLabelArg keyword = creator->typeNameAt(0);
    if (TLabel::compareText(keyword, "textureList") == 0) return readTextureList(*this, *creator);
    if (TLabel::compareText(keyword, "textureMeshList") == 0) return readTextureMeshList(*this, *creator);
    return readEntries(*this, *creator);
  });
}

bool ParamList::readMTVFileName(Creator& creator, TLabelArg fileName, TLabelArg componentName, TLabel* path) {
  const std::unique_ptr<TokenStream> description(creator.openComponent(fileName, componentName));
  if (!description) return false;
  TLabel name;
  if (!description->expect("MTV_filename", true) || !description->readQuoted(name, true)) return false;
  QELbase::files::joinPath(*path, name, description->sourceFolder());
  return true;
}
