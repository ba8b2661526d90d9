/* The public headers compile as C, their record and slot checks included. */
#include "ostrelic/include/ostrelIC.h"
#include "reader/QXCommand.h"

extern const size_t kOstrelicFunctionSetSize;
const size_t kOstrelicFunctionSetSize = sizeof(FUNCTION_SET);
