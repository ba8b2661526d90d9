#pragma once
// Key containers: named 168-byte records in data files 0x34 to 0x3B of the current DF, numbered
// 1 to 8, the numbers in use kept in the container history. Stateless.
#include <cstddef>
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint32_t kContainerFileBase = 0x33;  // + the container number
inline constexpr uint32_t kContainerRecordSize = sizeof(CONTAINER_INFO);
inline constexpr std::size_t kMaxContainerName = sizeof(CONTAINER_INFO::szCtnName) - 1;

class CContainerManager {
 public:
  // Names of 64 characters or more do not fit the record: kResultWrongLength before any command.
  uint32_t NewContainer(DEVHANDLE hDevice, const char* szCtnName);
  // The count, 0 on failure.
  uint32_t GetContainerCount(DEVHANDLE hDevice, uint32_t* pulCtnCount);
  // The first container bearing the name; 0 and pCtn unchanged when none does.
  uint32_t GetContainer(DEVHANDLE hDevice, const char* szCtnName, CONTAINER_INFO* pCtn);
  // The container at that position of the list; 0 and pCtn unchanged past its end.
  uint32_t GetContainerByIndex(DEVHANDLE hDevice, uint32_t ulIndex, CONTAINER_INFO* pCtn);
  // Deletes the first container bearing the name with the key files and key-pair numbers its
  // record names; only the lookup's failure is reported, and kResultNoContainer when no container
  // bears the name.
  uint32_t DeleteContainer(DEVHANDLE hDevice, const char* szCtnName);
  // Rewrites the container whose number the record holds; a number outside 1..8 is refused.
  uint32_t ModifyContainer(DEVHANDLE hDevice, const CONTAINER_INFO& ctn);

  // The lookup behind the three above: by name when szCtnName is given, by position otherwise.
  // *pucNumber is the number of the container found, 0 when none matched.
  uint32_t FindContainer(DEVHANDLE hDevice, const char* szCtnName, uint32_t ulIndex, CONTAINER_INFO* pCtn,
                         uint8_t* pucNumber);
};

}  // namespace ostrelic
