/* Sends its second argument to the service named by its first, and prints the response. */
#include <stdio.h>
#include <string.h>

#include "QxConApi.h"

int main(int argc, char** argv) {
  const QxConApiConfig config = {QX_CONAPI_VERSION, NULL, NULL};
  QxConApiVersion version;
  QxConApiChannelHandle* channel;
  if (argc != 3 || !Qx_ConApi_CreateChannel(&channel, argv[1], NULL, NULL)) return 1;
  /* Started after the channel, so that the trace log is younger than what writes to it at unload. */
  if (!Qx_ConApi_Init(&config, &version, NULL)) return 1;

  QxConApiBuffer request = {argv[2], (int32_t)strlen(argv[2])};
  const QxConApiTransaction transaction = {&request, 0};
  QxConApiTransactionResult* result = Qx_ConApi_ExecuteTransaction(channel, &transaction, NULL);
  if (!result) return 1;
  printf("%.*s\n", (int)result->buffer->length, (const char*)result->buffer->data);

  Qx_ConApi_FreeTransactionResult(channel, result);
  Qx_ConApi_CloseChannel(channel);
  Qx_ConApi_Release();
  return 0;
}
