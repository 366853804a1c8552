## A project whose unit scopes include System, with rtl on its search path: Shop.Kit.Base uses Types,
## and both rtl/System.Types.pas and Shop.Kit.Types.pas are there; Shop.Kit.Types uses Shop.Kit.Orders,
## which uses Shop.Kit.Base. Every request answers, in any unit, in any order. Requests in order:
## id 3: definition on the call of Log in Base's implementation: Log's implementation
## id 4: definition on the call of Log in TOrder.Send: the same
## id 5: the same again
## id 6: definition on the call in Base again
## id 7: hover on Log in TOrder.Send: the routine
## id 8: completion at the start of the statement in TOrder.Send: Log among the items
## id 9: document symbols of Shop.Kit.Orders
## id 10: document symbols of Shop.Kit.Types
## id 11: definition on TPoint in Base's interface: System.Types' TPoint
## id 12: definition on Log in TOrder.Send once more
#args lsp --log-file {tmp}/server.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#grep 'panic|query cycle|ERROR|F2047' {tmp}/server.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/unitcycle/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas"},"position":{"line":13,"character":3}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":3}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":3}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas"},"position":{"line":13,"character":3}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":3}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":2},"context":{"triggerKind":1}}}
{"jsonrpc":"2.0","id":9,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"}}}
{"jsonrpc":"2.0","id":10,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Types.pas"}}}
{"jsonrpc":"2.0","id":11,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas"},"position":{"line":5,"character":12}}}
{"jsonrpc":"2.0","id":12,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":3}}}
#wait 12
{"jsonrpc": "2.0", "id": 13, "method": "shutdown"}
#wait 13
{"jsonrpc":"2.0","method":"exit"}
