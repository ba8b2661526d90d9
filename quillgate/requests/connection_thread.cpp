#include "quillgate/requests/connection_thread.h"

#include <unistd.h>

#include "quillgate/service/connection_cell.h"

unsigned ConnectionThreadProc(void* cell) {
  auto* connection = static_cast<ConnectionCell*>(cell);
  close(connection->socket);
  delete connection;
  return 1;
}
