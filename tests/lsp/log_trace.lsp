## Log lines: time, level in five, message and fields; the transport's message trace is off at every level.
#args lsp --log-level 5 --log-file {tmp}/a/b/s.log
#unset NO_COLOR
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#log {tmp}/a/b/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
#raw b'Content-Length: 5\r\n\r\n{oops'
#wait 2
#close
