#pragma once
// Elementary files of the current DF: create, select, information, read and write in blocks of
// 240 bytes, delete. Stateless; every file is named by a FILE_INFO record, device handle first.
#include <cstdint>

#include "ostrelic/access/result_codes.h"
#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint32_t kFileBlockSize = 240;
// Block offsets from here on set the top bit of the read command's P1, which the write command
// drops: such blocks are refused as the card refuses wrong P1 P2.
inline constexpr uint32_t kFileOffsetLimit = 0x8000;
inline constexpr uint32_t kResultOffsetOutOfRange = kResultCardRefusalBase + 0x6B00;

inline constexpr uint8_t kFileTypeData = 0x00;
inline constexpr uint8_t kFileTypeKeyFile = 0x09;
inline constexpr uint8_t kFileTypeApplication = 0x20;  // a DF named in a delete request
inline constexpr uint8_t kFileTypeDf = 0x38;

// The identifier the card knows a file by: data files sit 0x90 above the caller's identifier,
// except the history files 0xF4 to 0xF7; files of any other type at the identifier itself.
uint16_t CardFileId(const FILE_INFO& fileInfo);

class CCardFile {
 public:
  // Creates the file, then records its identifier in the history of files.
  uint32_t Create(DEVHANDLE hDevice, const FILE_INFO& fileInfo);
  uint32_t Select(DEVHANDLE hDevice, const FILE_INFO& fileInfo);
  bool Exists(DEVHANDLE hDevice, const FILE_INFO& fileInfo);
  // Sets ucFileType and ulFileSize from the card's answer; the record is unchanged on failure.
  uint32_t GetInfo(DEVHANDLE hDevice, FILE_INFO& fileInfo);
  // Reads *pulLen bytes from ulOffset into pucData; *pulLen becomes the number read, and stays
  // as it was on failure. Never writes more than *pulLen bytes, whatever the card answers.
  uint32_t Read(DEVHANDLE hDevice, const FILE_INFO& fileInfo, uint8_t* pucData, uint32_t* pulLen);
  uint32_t Write(DEVHANDLE hDevice, const FILE_INFO& fileInfo, const uint8_t* pucData, uint32_t ulLen);
  // Selects the file first unless it is a DF (kFileTypeApplication); clears it from the history.
  uint32_t Delete(DEVHANDLE hDevice, const FILE_INFO& fileInfo);
};

}  // namespace ostrelic
