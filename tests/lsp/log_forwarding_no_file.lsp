## Without a log file no $/logTrace is ever sent, whatever the trace value.
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"trace":"verbose","capabilities":{},"clientInfo":{"name":"probe"},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","method":"$/setTrace","params":{"value":"messages"}}
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}}
{"jsonrpc":"2.0","method":"$/setTrace","params":{"value":7}}
{"jsonrpc":"2.0","id":2,"method":"shutdown"}
#wait 2
{"jsonrpc":"2.0","method":"exit"}
