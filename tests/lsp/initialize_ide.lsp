## The IDE's initialize: no processId, rootUri null, utf-8 only, toolchain and environment options; exact capabilities and server information.
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":null,"capabilities":{"general":{"positionEncodings":["utf-8"]}},"clientInfo":{"name":"RAD Studio","version":"37.0"},"initializationOptions":{"toolchain":{"kind":"delphi","version":"13","arch":"x64","regKey":"BDS"},"envVars":{"BDS":"C:\\Studio\\37.0","Path":"C:\\Windows"}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"shutdown"}
#wait 2
{"jsonrpc":"2.0","method":"exit"}
