## A second initialize instead of initialized ends the run with status 1 and "Expect initialized, got "; it is not answered.
#args lsp --log-file {tmp}/s.log --log-level error
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","id":2,"method":"initialize","params":{"capabilities":{}}}
#sleep 100
