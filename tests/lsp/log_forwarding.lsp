## With a log file and trace verbose, events reach the client as $/logTrace once initialized came (those of initialize waited in the channel); an undecodable $/setTrace is logged and changes nothing; $/setTrace off stops them.
#args lsp --log-file {tmp}/s.log --log-level info
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"trace":"verbose","capabilities":{},"clientInfo":{"name":"probe","version":"2"},"initializationOptions":{"toolchain":{"kind":"delphi","version":"12.0"},"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
#wait 2
{"jsonrpc":"2.0","method":"$/setTrace","params":{"value":7}}
#wait 3
{"jsonrpc":"2.0","method":"$/setTrace","params":{"value":"messages"}}
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}}
#wait 4
{"jsonrpc":"2.0","method":"$/setTrace","params":{"value":"off"}}
{"jsonrpc":"2.0","method":"textDocument/didClose","params":{}}
{"jsonrpc":"2.0","method":"$/setTrace","params":{}}
{"jsonrpc":"2.0","id":2,"method":"shutdown"}
#wait 5
{"jsonrpc":"2.0","method":"exit"}
