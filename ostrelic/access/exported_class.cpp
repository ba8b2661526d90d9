/*
 * Defines the exported class's copy assignment as returning itself and copying nothing.
 */
#include "ostrelic/include/ostrelIC_dll.h"

CostrelIC_dll& CostrelIC_dll::operator=(const CostrelIC_dll&) { return *this; }
