## Initialization options that do not decode are logged and ignored: the handshake completes; params that do not decode get -32602 and the loop still waits for initialized.
#args lsp --log-file {tmp}/s.log --log-level warn
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"trace":"loud"}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"toolchain":{"kind":"gcc","version":"12"}}}}
{"jsonrpc":"2.0","id":3,"method":"shutdown"}
#wait 3
{"jsonrpc":"2.0","method":"exit"}
