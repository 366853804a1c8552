## initialize, initialized, shutdown, exit: a null result for shutdown, status 0, "Shutting down..." in the log. "exit" without shutdown is dropped.
#args lsp --log-file {tmp}/s.log --log-level info
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"probe"},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","method":"exit"}
{"jsonrpc":"2.0","id":2,"method":"textDocument/unknownRequest","params":{}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"shutdown"}
#wait 3
{"jsonrpc":"2.0","method":"exit"}
#sleep 100
