## Position requests before any project: a file URI fails with "No active project.", a URI of another scheme with the conversion text; both as -32603.
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":4,"character":6}}}
{"jsonrpc":"2.0","id":3,"method":"textDocument/typeDefinition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":7,"character":3}}}
{"jsonrpc":"2.0","id":4,"method":"halvik/textDocument/containingDeclaration","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Shapes.pas"},"position":{"line":10,"character":15}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"untitled:Untitled-1"},"position":{"line":0,"character":0}}}
{"jsonrpc":"2.0","id":6,"method":"halvik/textDocument/containingDeclaration","params":{"textDocument":{"uri":"untitled:Untitled-1"},"position":{"line":0,"character":0}}}
#wait 6
{"jsonrpc":"2.0","id":7,"method":"shutdown"}
#wait 7
{"jsonrpc":"2.0","method":"exit"}
