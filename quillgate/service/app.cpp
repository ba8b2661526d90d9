/*
 * Reads the settings registry key, then runs the main dialog modally with the listen settings.
 */
#include "quillgate/service/app.h"

#include "quillgate/service/main_dialog.h"
#include "quillgate/service/resources.h"

bool CQuillgateApp::InitInstance() {
  registryKey_ = resource_text::SettingsRegistryKey();
  CQuillgateDlg dialog(settings_);
  dialog.DoModal();
  return false;
}
