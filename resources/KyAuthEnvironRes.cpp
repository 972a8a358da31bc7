// The resource module of the block authoring module: its strings and icons by number.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "KyAeResIds.h"
#include "KyAeResParts.h"
#include "ky/kyres.h"
#include "ky/kytypes.h"

namespace {

using namespace KyAeRes;

// The core strings, sorted by id; the other areas register their own parts.
constexpr KyResString kStrings[] = {
    {kCmdBEdit, L"BEDIT"},
    {kCmdBClose, L"BCLOSE"},
    {kCmdBSave, L"BSAVE"},
    {kCmdBParameter, L"BPARAMETER"},
    {kCmdBAction, L"BACTION"},
    {kStrDrawingDisplayName, L"<Current Drawing>"},
    {kStrPointNotPlanar,
     L"\n** The point must lie in the XY plane of the current coordinate system. **"},
    {kStrPickParameter, L"\nSelect parameter: "},
    {kStrPickAction, L"\nSelect action: "},
    {kStrNotAnAction, L"\n** That object is not an action of the kind asked for. **"},
    {kStrNotAParameter, L"\n** That object is not a parameter. **"},
    {kCmdBCParameter, L"BCPARAMETER"},
    {kStrDefaultShowHideOption, L"Current"},
    {kStrYesDefault, L"Yes"},
    {kStrNoDefault, L"No"},
    {kStrKeyPointBase, L"Base"},
    {kStrKeyPointSecond, L"Second"},
    {kStrKeyPointXCorner, L"Xcorner"},
    {kStrKeyPointYCorner, L"Ycorner"},
    {kStrKeyPointStart, L"Start"},
    {kCmdBWBlockAs, L"BWBLOCKAS"},
    {kKwYesNo, L"Yes No _Yes No"},
    {kCmdBAttOrder, L"BATTORDER"},
    {kCmdBSaveAs, L"BSAVEAS"},
    {kCmdBAssociate, L"BASSOCIATE"},
    {kCmdBActionSet, L"BACTIONSET"},
    {kCmdBGripSet, L"BGRIPSET"},
    {kStrKeyPointPrompt, L"\nSpecify the key point or [Base point/Second point]%s: "},
    {kKwKeyPoint, L"Base Second _Base Second"},
    {kStrKeyPointPromptXY,
     L"\nSpecify the key point or [Base point/Xcorner/Ycorner/Second point]%s: "},
    {kKwKeyPointXY, L"Base Xcorner Ycorner Second _Base Xcorner Ycorner Second"},
    {kCmdBVState, L"BVSTATE"},
    {kCmdDashBVState, L"-BVSTATE"},
    {kCmdBVHide, L"BVHIDE"},
    {kCmdDashBVHide, L"-BVHIDE"},
    {kCmdBVShow, L"BVSHOW"},
    {kCmdDashBVShow, L"-BVSHOW"},
    {kStrRedefineBlock, L"\nA block of this name already exists. Redefine it? [Yes/No] <No>: "},
    {kStrSelectObjects, L"\nSelect objects%s: "},
    {kCmdBActionTool, L"BACTIONTOOL"},
    {kCmdDashBEdit, L"-BEDIT"},
    {kStrBlockNamePrompt, L"\nEnter block name or [?]%s: "},
    {kKwBlockNamePrompt, L"? _?"},
    {kStrBlockListPrompt, L"\nEnter blocks to list <*>%s: "},
    {kKwBlockListPrompt, L"* _*"},
    {kStrBlockNameRequired, L"\nA block name is required."},
    {kStrNoMatchingBlocks, L"\nNo matching blocks found."},
    {kStrAskSaveChanges, L"\nSave changes to the block [Save/Discard] <Save>: "},
    {kKwAskSaveChangesLocal, L"Save Discard "},
    {kCmdDashBCParameter, L"-BCPARAMETER"},
    {kCmdBTable, L"BTABLE"},
    {kCmdBConstruction, L"BCONSTRUCTION"},
    {kStrDefaultConvertOption, L"Convert"},
    {kStrConstraintConvert, L"Convert"},
    {kStrNotInBlockEditor, L"\n** The %s command can only be used in the block editor. **\n"},
    {kStrBlockNameInvalidCompatible,
     L"Invalid block name: in this drawing a name holds only letters, digits, $, - and _, up to "
     L"31 characters."},
    {kStrBlockNameInvalid, L"Invalid block name."},
    {kStrBlockNameEmpty, L"A block name cannot be empty."},
    {kStrBlockNameBadCharacters, L"A block name cannot hold these characters: %s"},
    {kStrBlockNotEditable, L"\n** This block cannot be edited in the block editor. **"},
    {kStrBlockReferencedBySelf,
     L"The block %s is referenced by the content being edited and cannot receive it."},
    {kStrDroppedAttDef,
     L"\n1 attribute definition that is neither constant nor locked in position was removed from "
     L"the selection.\n"},
    {kStrDroppedAttDefs,
     L"\n%d attribute definitions that are neither constant nor locked in position were removed "
     L"from the selection.\n"},
    {kStrBlockEditLocked, L"\n** The block editor is locked (BLOCKEDITLOCK). **"},
    {kStrProxyObjectsFound,
     L"The block holds proxy objects, which the block editor cannot keep: it cannot be edited."},
    {kStrWrongParameterMove,
     L"\n** A move action needs a point, linear, polar or XY parameter. **"},
    {kStrWrongParameterScale, L"\n** A scale action needs a linear, polar or XY parameter. **"},
    {kStrWrongParameterStretch,
     L"\n** A stretch action needs a point, linear, polar or XY parameter. **"},
    {kStrWrongParameterPolarStretch, L"\n** A polar stretch action needs a polar parameter. **"},
    {kStrWrongParameterRotate, L"\n** A rotate action needs a rotation parameter. **"},
    {kStrWrongParameterFlip, L"\n** A flip action needs a flip parameter. **"},
    {kStrWrongParameterArray, L"\n** An array action needs a linear, polar or XY parameter. **"},
    {kStrWrongParameterLookup, L"\n** A lookup action needs a lookup parameter. **"},
    {kStrDefaultVisStateOption, L"Set"},
    {kStrDefaultNewStateVisibility, L"Current"},
    {kStrParamAlignment, L"Alignment"},
    {kStrParamLinear, L"Linear"},
    {kStrParamPolar, L"Polar"},
    {kStrParamFlip, L"Flip"},
    {kStrParamPoint, L"Point"},
    {kStrParamXY, L"XY"},
    {kStrParamRotation, L"Rotation"},
    {kStrParamVisibility, L"Visibility"},
    {kStrParamLookup, L"Lookup"},
    {kStrActionArray, L"Array"},
    {kStrActionLookup, L"Lookup"},
    {kStrActionFlip, L"Flip"},
    {kStrActionMove, L"Move"},
    {kStrActionRotate, L"Rotate"},
    {kStrActionScale, L"Scale"},
    {kStrActionStretch, L"Stretch"},
    {kStrActionPolarStretch, L"Polar"},
    {kStrParamBase, L"Base"},
    {kStrConstraintLinear, L"Linear"},
    {kStrConstraintHorizontal, L"Horizontal"},
    {kStrConstraintVertical, L"Vertical"},
    {kStrConstraintAligned, L"Aligned"},
    {kStrConstraintAngular, L"Angular"},
    {kStrConstraintRadius, L"Radius"},
    {kStrConstraintDiameter, L"Diameter"},
    {kCmdBCycleOrder, L"BCYCLEORDER"},
    {kStrConstructionSelect, L"\nSelect objects or [Show/Hide]: "},
    {kKwConstructionSelect, L"Show Hide _Show Hide"},
    {kStrBlockNameTooltip, L"The name of the block being edited"},
    {kCmdBTestBlock, L"BTESTBLOCK"},
    {kCmdBActionBar, L"BACTIONBAR"},
    {kStrConstructionFound, L"\n%d found"},
    {kStrConstructionDuplicates, L"\n%d already in the selection"},
    {kStrConstructionLocked, L"\n%d on a locked layer"},
    {kStrCommandNotRegistered, L"\nThe command %s could not be registered: %s.\n"},
    {kStrEditNotLeft, L"\n** The block edit could not be closed; the block editor stays open. **"},
    {kStrEditNotBegun, L"\n** The block editor could not be opened on %s. **"},
    {kStrSaveRefused, L"\n** The block was not saved: the save was refused. **"},
    {kStrSaveFailed, L"\n** The block could not be saved. **"},
    {kStrNotASaveTarget, L"\n** A block cannot be saved under the name %s. **"},
    {kStrSaveFailedStaying, L"\nThe block could not be saved; the block editor stays open.\n"},
    {kStrDrawingSaveNotCommitted,
     L"\nThe block being edited could not be committed for the drawing save; the edit is "
     L"unchanged."},
    {kStrDrawingSaveEditNotBack,
     L"\nThe block edit could not be taken up again after the drawing save."},
    {kStrTileModeInEditor,
     L"\n** TILEMODE cannot be changed in the block editor; it stays 1 until BCLOSE. **"},
};

// Needs strictly rising ids, so an equal pair fails as well as a falling one. Being constexpr, it
// can run inside the static_assert below, which turns a misplaced entry into a build error.
constexpr bool sortedById(const KyResString* s, std::size_t n) {
  // Starting at 1 keeps s[i - 1] in range, and an empty or one-entry table skips the loop and
  // counts as sorted.
  for (std::size_t i = 1; i < n; ++i)
    if (s[i - 1].id >= s[i].id) return false;
  return true;
}
// Covers this array alone. Parts registered from elsewhere may come in any order, because
// buildTable sorts the merged list and looks for repeated ids again at run time.
static_assert(sortedById(kStrings, std::size(kStrings)), "strings must be sorted by id");

// The action-bar icons: each has its own colour and its own mark (any combination of a frame,
// a cross, a diagonal and a disc, chosen by the bits of its index), so no two look alike.
constexpr int kSide = 16;
using IconPixels = std::array<std::uint32_t, kSide * kSide>;

// Packs red into the top byte and a full alpha of 0xFF into the lowest, so rgba(0xC0, 0x30, 0x30)
// is 0xC03030FF. Each channel must stay within 0 to 255: a larger green or blue would spill into
// the channel above it.
constexpr std::uint32_t rgba(unsigned r, unsigned g, unsigned b) {
  return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
}

// One ink per icon, in icon order. If the count grows past these sixteen entries, the new ones
// become 0, which is the transparent value, and their icons would be blank; a count below sixteen
// does not compile.
constexpr std::uint32_t kColours[kIconActionBarCount] = {
    rgba(0xC0, 0x30, 0x30), rgba(0x30, 0x90, 0x30), rgba(0x30, 0x50, 0xC0), rgba(0xC0, 0x90, 0x20),
    rgba(0x90, 0x30, 0xA0), rgba(0x20, 0xA0, 0xA0), rgba(0x60, 0x60, 0x60), rgba(0xE0, 0x60, 0x10),
    rgba(0x10, 0x60, 0x30), rgba(0x70, 0x20, 0x20), rgba(0x20, 0x20, 0x80), rgba(0x80, 0x80, 0x10),
    rgba(0xD0, 0x40, 0x90), rgba(0x40, 0xB0, 0x60), rgba(0x50, 0x80, 0xE0), rgba(0x20, 0x20, 0x20),
};

// Draws one icon by testing each pixel against the shapes its mark selects. Index 5 is 4 + 1, for
// example, so it gets the diagonal and the frame. The index must be below kIconActionBarCount
// because it also picks the colour.
constexpr IconPixels makeIcon(int index) {
  IconPixels px{};
  const std::uint32_t ink = kColours[index];
  // Index 0 has no bits set and would come out empty, so it borrows bit 16. The marks differ for
  // indices 0 to 15; index 16 would repeat the dot of index 0.
  const int mark = index == 0 ? 16 : index;  // index 0 gets a centre dot alone
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // The centre of a 16-pixel side falls between pixels 7 and 8. Doubling the distances keeps
      // them whole: x = 7 gives -1, x = 8 gives 1, and the edges give -15 and 15.
      const int dx = 2 * x - (kSide - 1), dy = 2 * y - (kSide - 1);
      bool on = false;
      if ((mark & 1) && (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)) on = true;
      // Two pixels wide to sit evenly about the centre, and limited to 2 through 13 so that a
      // clear pixel remains between the cross and the frame.
      if ((mark & 2) && (x == 7 || x == 8 || y == 7 || y == 8) && x > 1 && y > 1 && x < kSide - 2 &&
          y < kSide - 2)
        on = true;
      // The second test, x == y + 1, thickens the line to two pixels in each row it fully crosses.
      if ((mark & 4) && (x == y || x == y + 1) && x > 1 && x < kSide - 2) on = true;
      // In doubled units 64 is a radius of four pixels. On row 7, where dy is -1, this fills x = 4
      // to 11, so the arms of a cross still show outside the disc.
      if ((mark & 8) && dx * dx + dy * dy <= 64) on = true;
      // Only the four middle pixels pass: they give 1 + 1 = 2, while the next ones out give 9 + 1
      // = 10.
      if ((mark & 16) && dx * dx + dy * dy <= 8) on = true;
      // Pixels are stored row by row from y = 0, so x = 3, y = 2 lands at 2 * 16 + 3 = 35.
      px[static_cast<std::size_t>(y * kSide + x)] = on ? ink : 0u;  // transparent elsewhere
    }
  }
  return px;
}

template <std::size_t... I>
constexpr std::array<IconPixels, sizeof...(I)> makeIcons(std::index_sequence<I...>) {
  return {makeIcon(static_cast<int>(I))...};
}
// Must stay at namespace scope and ahead of kIcons, whose entries point into these pixels instead
// of holding copies.
constexpr auto kIconPixels = makeIcons(std::make_index_sequence<kIconActionBarCount>{});

// Numbers the icons consecutively from kIconActionBarFirst, so the entry for I = 3 has id
// kIconActionBarFirst + 3 and the table is in rising id order.
template <std::size_t... I>
constexpr std::array<KyResIcon, sizeof...(I)> makeIconTable(std::index_sequence<I...>) {
  return {KyResIcon{kIconActionBarFirst + static_cast<unsigned>(I), kSide, kSide,
                    kIconPixels[I].data()}...};
}
constexpr auto kIcons = makeIconTable(std::make_index_sequence<kIconActionBarCount>{});

// Borrows a registered array without copying it, so the array must still exist when buildTable
// reads it.
struct Part {
  const KyResString* strings;
  std::size_t count;
};

// The list is created on the first call, so a registration that runs during static initialisation
// finds it ready whichever source file is initialised first.
std::vector<Part>& parts() {
  static std::vector<Part> all;
  return all;
}

KY_AE_RES_STRINGS(kStrings);

// The merged strings sorted by id, or null when two parts claim one number: a module whose
// texts are ambiguous is refused whole rather than showing either text at random.
const KyResTable* buildTable() {
  // Static because the finished table points into its storage. It must not grow once the table
  // exists, and a second run would append each part again and report its ids as duplicates;
  // kyResourceTable therefore calls this function once.
  static std::vector<KyResString> merged;
  for (const Part& p : parts()) merged.insert(merged.end(), p.strings, p.strings + p.count);
  // The sort need not be stable: entries with equal ids are refused below, so their relative order
  // never reaches a caller.
  std::sort(merged.begin(), merged.end(),
            [](const KyResString& a, const KyResString& b) { return a.id < b.id; });
  // Relies on the sort, which brings equal ids together: 7, 3, 7 becomes 3, 7, 7, and the pair is
  // found in one pass.
  const auto dup =
      std::adjacent_find(merged.begin(), merged.end(),
                         [](const KyResString& a, const KyResString& b) { return a.id == b.id; });
  // Names only the first clashing id; further clashes show up one by one as each is resolved.
  if (dup != merged.end()) {
    std::fprintf(stderr, "KyAuthEnvironRes: string %u is defined twice\n", dup->id);
    return nullptr;
  }
  // Initialised only after merging, sorting and the duplicate check, so the pointer and size it
  // captures are final.
  static const KyResTable table = {merged.data(), merged.size(), kIcons.data(),
                                   kIcons.size(), nullptr,       0};
  return &table;
}

}  // namespace

// Adds a part to the list that buildTable merges. Call it before the first kyResourceTable call,
// since later parts are not picked up. Ids must be unique across all parts. The constant true lets
// a registration serve as the initialiser of a variable.
bool kyAeRegisterResStrings(const KyResString* strings, std::size_t count) {
  parts().push_back({strings, count});
  return true;
}

// Builds the table on the first call and hands out the same pointer afterwards. Callers must be
// ready for null, which means two parts claimed one id.
KY_EXPORT const KyResTable* kyResourceTable() {
  // A null result is kept too, so a failed build is not retried and its message is printed once.
  // The language makes concurrent first callers wait for this initialisation, so the merge does
  // not run twice.
  static const KyResTable* table = buildTable();
  return table;
}
