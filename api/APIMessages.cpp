/*
 * Turns a message index into its text or its key by binary search in a constant table. For the
 * text, the row's key is looked up in the messages section through an interpreter made for that
 * one call, with the row's English text passed along as the default. Both functions share one
 * search, so an index missing from the table ends in the same not-found text either way. The table
 * never changes at run time, so no state is kept here between calls.
 */
#include "api/APIMessages.h"

#include <algorithm>
#include <iterator>

#include "api/Interpreter.h"

namespace {

struct Message {
  uint32_t index;
  const char* key;
  const char* text;
};

// Sorted by index; 10 and 20 name no message.
constexpr Message kMessages[] = {
    {0, "Version", "3.17.1.0"},
    {1, "Product", "QEL Content Library"},
    {2, "Version Prefix", "Version"},
    {3, "About", "More QEL content libraries are available from your content provider."},
    {4, "Copyright", "Copyright (c) the QEL content library team.  All rights reserved."},
    {5, "Switch Moving",
     "You have selected a piece of content that can move along a path.\nContent of this type may not behave as "
     "expected when switched.\n\nDo you want to perform the Switch operation?"},
    {6, "Switch Moving Title", "QEL Warning - Switch Moving Content"},
    {7, "Switch Moving 2",
     "One or more items to be switched is a moving QEL.\nMoving content may not behave as expected when "
     "switched.\n\nDo you want to perform the Switch operation?\n"},
    {8, "Project Delete", "Are you sure that you want to delete this Project?"},
    {9, "Project Undo All", "Are you sure you want to undo all changes to all Projects?"},
    {11, "Load Unmapped", "The following QELs were not found in the current paths"},
    {12, "File Version Warning", "The file has a version that is not supported by this QEL API"},
    {13, "File API Version Warning", "The file requires a later version of the QEL API"},
    {14, "File Version Warning Question",
     "Would you like to be warned of other QELs\nthat require an QEL API upgrade?"},
    {15, "File Version Warning Limit",
     "The QEL API has reached its content upgrade warning limit.\nNo more content upgrade warnings will be "
     "displayed."},
    {16, "OBK Scan Question",
     "Are you sure you want the Kelvane Content Manager\nto rescan its paths for content?\n(This could take a "
     "minute or two)."},
    {17, "No Controls",
     "There are no controls to display.  The current selection may be invalid, or you may need to refine your "
     "selection."},
    {18, "Upgrade Title", "QEL Upgrade"},
    {19, "Unable Open File", "Unable to open file"},
    {21, "Bad OBK Exe Name",
     "The OBK Executable must be named qelOBKapp.exe.  Please Browse again and select the file named "
     "qelOBKapp.exe"},
    {22, "CC CPS OBK", "Scanning OBK paths"},
    {23, "CC CPS Local", "Scanning local paths"},
    {24, "CC CPS OBK ERR", "There was an error scanning the OBK's paths"},
    {25, "CC Name", "QEL Content Client"},
};
// The binary search needs ascending indexes; a row added out of place stops the build here instead
// of becoming unfindable.
static_assert(std::ranges::is_sorted(kMessages, {}, &Message::index));
// In a sorted table equal indexes are neighbours, so comparing adjacent rows is enough to rule out
// duplicates, of which the search would only reach the first.
static_assert(std::ranges::adjacent_find(kMessages, {}, &Message::index) == std::ranges::end(kMessages));

const Message* find(uint32_t index) {
  // Finds the first row whose index is not below the one asked for, so equality must still be
  // tested: 10 lands on the row of 11 and 26 on the end, and both give null.
  const auto row = std::ranges::lower_bound(kMessages, index, {}, &Message::index);
  return row != std::ranges::end(kMessages) && row->index == index ? &*row : nullptr;
}

}  // namespace

TLabelPtrRet getAPIMessage(uint32_t index) {
  const Message* message = find(index);
  if (!message) {
    TLabel text(apiMessages::kNotFound);
    return TLabelPtrRet(text);
  }
  const Interpreter interpreter(apiMessages::kSection, nullptr);
  // A copy: the view borrows the translator's text, which goes with the interpreter.
  TLabel text(interpreter.getText(message->key, message->text));
  return TLabelPtrRet(text);
}

// The view points at string constants that last as long as the program, so no copy is needed here.
TLabelArg getAPIMessageKey(uint32_t index) {
  const Message* message = find(index);
  return TLabelArg(message ? message->key : apiMessages::kNotFound);
}
