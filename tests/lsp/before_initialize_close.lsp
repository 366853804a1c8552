## Closing the input before initialize ends the server with status 1.
#args lsp --log-file {tmp}/s.log --log-level error
#log {tmp}/s.log
{"jsonrpc":"2.0","method":"initialized","params":{}}
#close
