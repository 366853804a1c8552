## Go to implementation on a loaded project (utf-8 columns). Requests in order:
## id 3: a virtual method: the method, then its overrides in both units
## id 4: an interface: the classes that implement it and their subclasses
## id 5: whitespace: nothing
## id 6: an interface method: the class methods that implement it
## id 7: a class: the class first, then its subclasses breadth first
## id 8: an override that is not virtual itself: only the method
## id 9: a method that is neither virtual nor dynamic: only the method
## id 10: line 100000: nothing
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/implementation/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":9,"character":14}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":5,"character":3}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":3,"character":0}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":6,"character":14}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":8,"character":3}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":13,"character":14}}}
{"jsonrpc":"2.0","id":9,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":10,"character":14}}}
{"jsonrpc":"2.0","id":10,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/implementation/Animals.pas"},"position":{"line":100000,"character":0}}}
#wait 10
{"jsonrpc": "2.0", "id": 11, "method": "shutdown"}
#wait 11
{"jsonrpc":"2.0","method":"exit"}
