// The file entries: their argument checks, then one CCardFile method.
#include "ostrelic/access/card_file.h"
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/include/ostrelIC.h"

using ostrelic::CCardFile;
using ostrelic::RefuseNullDevice;
using ostrelic::RefuseNullPointer;

extern "C" {

// Checks run device first, then each pointer in argument order, so a null handle is reported even
// when the record is null too; every entry returns from a failed check before any CCardFile is
// made.
uint32_t CreateCardFile(DEVHANDLE hDevice, FILE_INFO* pFileInfo) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pFileInfo == nullptr) return RefuseNullPointer("pFileInfo == NULL");
  // Callers make data files only, whatever type their record names.
  FILE_INFO dataFile = *pFileInfo;
  // Working on a copy leaves the caller's record, its type included, unchanged after the call.
  dataFile.ucFileType = ostrelic::kFileTypeData;
  // A fresh CCardFile per call, so no file object outlives an entry.
  CCardFile file;
  return file.Create(hDevice, dataFile);
}

uint32_t WriteCardFile(DEVHANDLE hDevice, FILE_INFO* pFileInfo, const uint8_t* pucWritten, uint32_t* pulLen) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pFileInfo == nullptr) return RefuseNullPointer("pFileInfo == NULL");
  if (pucWritten == nullptr) return RefuseNullPointer("pucWritten == NULL");
  if (pulLen == nullptr) return RefuseNullPointer("pulLen == NULL");
  // Only the write refuses a zero length; a zero-length read goes on to CCardFile.
  if (*pulLen == 0) {
    ostrelic::DiagnosticLog("WriteCardFile length is 0.");
    return ostrelic::kResultWrongLength;
  }
  CCardFile file;
  return file.Write(hDevice, *pFileInfo, pucWritten, *pulLen);
}

uint32_t ReadCardFile(DEVHANDLE hDevice, FILE_INFO* pFileInfo, uint8_t* pucData, uint32_t* pulLen) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pFileInfo == nullptr) return RefuseNullPointer("pFileInfo == NULL");
  if (pucData == nullptr) return RefuseNullPointer("pucData == NULL");
  if (pulLen == nullptr) return RefuseNullPointer("pulLen == NULL");
  CCardFile file;
  // Read gets the length pointer so it can report how many bytes arrived; the tests show it
  // lowered on a short answer and left alone on failure.
  return file.Read(hDevice, *pFileInfo, pucData, pulLen);
}

uint32_t GetCardFileInfo(DEVHANDLE hDevice, FILE_INFO* pFileInfo) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pFileInfo == nullptr) return RefuseNullPointer("pFileInfo == NULL");
  CCardFile file;
  // GetInfo fills type and size into the caller's record and keeps its identifier and offset.
  return file.GetInfo(hDevice, *pFileInfo);
}

uint32_t DeleteCardFile(DEVHANDLE hDevice, FILE_INFO* pFileInfo) {
  if (hDevice == 0) return RefuseNullDevice();
  if (pFileInfo == nullptr) return RefuseNullPointer("pFileInfo == NULL");
  CCardFile file;
  return file.Delete(hDevice, *pFileInfo);
}

}  // extern "C"
