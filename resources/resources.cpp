// The program's resource module: string table, accelerators and the module
// record that gathers every kind.
#include "resources/resources.h"

#include <iterator>

#include "core/command_ids.h"
#include "resources/resource_data.h"

const StringResource kestraStrings[2] = {
    {IDS_TITLE, u"kestra2"},
    {IDS_CLASS, u"KESTRA2"},
};

namespace {

// No entry highlights the menu. The driving view's keys are plain letters:
// a command of their own, so unlike the other keys they leave the track on.
constexpr ACCEL acceleratorEntries[] = {
    {FALT | FNOINVERT, u'/', IDM_ABOUT},
    {FVIRTKEY | FALT | FNOINVERT, VK_F4, IDM_EXIT},
    {FVIRTKEY | FNOINVERT, 'C', IDM_ORIENTATION_TOGGLE},
    {FVIRTKEY | FNOINVERT, 'N', IDM_NIGHT},
    {FVIRTKEY | FNOINVERT, 'U', IDM_UNITS_NEXT},
};

}  // namespace

const AcceleratorResource kestraAccelerators[1] = {
    {IDR_ACCELERATORS, acceleratorEntries, int(std::size(acceleratorEntries))},
};

constinit const ResourceModule kestraResources = {
    kestraStrings,      int(std::size(kestraStrings)),      kestraMenus,   int(std::size(kestraMenus)),
    kestraAccelerators, int(std::size(kestraAccelerators)), kestraDialogs, int(std::size(kestraDialogs)),
    kestraBitmaps,      int(std::size(kestraBitmaps)),      kestraIcons,   int(std::size(kestraIcons)),
};
