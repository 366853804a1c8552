## Toolchain choices that name no Delphi version: kind fpc, a version with ".0", small letters; each falls back to 12 with its warning.
#args lsp --log-file {tmp}/s.log --log-level warn
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"toolchain":{"kind":"delphi","version":"12.0","arch":"x86"},"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeToolchain","params":{"toolchain":{"id":"fpc-3","kind":"fpc","version":"XE7"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeToolchain","params":{"toolchain":{"id":"d","kind":"delphi","version":"xe7"}}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeToolchain","params":{"toolchain":{"id":"d","kind":"delphi","version":"XE7"}}}
{"jsonrpc":"2.0","id":2,"method":"shutdown"}
#wait 2
{"jsonrpc":"2.0","method":"exit"}
