## A request after shutdown instead of exit ends the run with status 1.
#args lsp --log-file {tmp}/s.log --log-level error
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"shutdown"}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{}}
#sleep 100
