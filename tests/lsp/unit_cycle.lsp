## A project whose unit scopes include System, with rtl on its search path: Shop.Kit.Base uses Types,
## and both rtl/System.Types.pas and Shop.Kit.Types.pas are there; Shop.Kit.Types uses Shop.Kit.Orders,
## which uses Shop.Kit.Base. Types is System.Types (through the scope): no cycle.
## Every request answers, in any unit, in any order. Requests in order:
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
## Then Base is opened naming Shop.Kit.Types: a real circular reference, which Orders closes (F2047
## there, the cycle's walk starting at Base); every unit still answers:
## id 13: definition on Log in TOrder.Send: Base's Log (Orders' implementation still uses Base)
## id 14: definition on the call of Log in Base: the same
## id 15: definition on TKitOrders in Base's interface: Shop.Kit.Types
## id 16: hover on Log in TOrder.Send
## id 17: completion in TOrder.Send: Log among the items
## id 18: document symbols of Shop.Kit.Types
## id 19: definition on TThing in Orders' interface: none (the refused unit's)
## Then Base's text goes back: no circular reference, and
## id 20: definition on Log in TOrder.Send; id 21: TPoint in Base; id 22: TThing in Orders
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
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas","languageId":"pascal","version":1,"text":"unit Shop.Kit.Base;\ninterface\nuses Shop.Kit.Types;\ntype\n  TThing = class\n    Kit: TKitOrders;\n  end;\nprocedure Log(const Text: string);\nimplementation\nprocedure Trace;\nbegin\n  Log('trace');\nend;\nprocedure Log(const Text: string);\nbegin\nend;\nend.\n"}}}
{"jsonrpc":"2.0","id":13,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":3}}}
{"jsonrpc":"2.0","id":14,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas"},"position":{"line":11,"character":3}}}
{"jsonrpc":"2.0","id":15,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas"},"position":{"line":5,"character":10}}}
{"jsonrpc":"2.0","id":16,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":3}}}
{"jsonrpc":"2.0","id":17,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":2},"context":{"triggerKind":1}}}
{"jsonrpc":"2.0","id":18,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Types.pas"}}}
{"jsonrpc":"2.0","id":19,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":4,"character":17}}}
{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas","version":2},"contentChanges":[{"text":"unit Shop.Kit.Base;\ninterface\nuses Types;\ntype\n  TThing = class\n    Origin: TPoint;\n  end;\nconst\n  PointSize = SizeOf(TPoint);\nprocedure Log(const Text: string);\nimplementation\nprocedure Trace;\nbegin\n  Log('trace');\nend;\nprocedure Log(const Text: string);\nbegin\nend;\nend.\n"}]}}
{"jsonrpc":"2.0","id":20,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":10,"character":3}}}
{"jsonrpc":"2.0","id":21,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Base.pas"},"position":{"line":5,"character":12}}}
{"jsonrpc":"2.0","id":22,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/unitcycle/Shop.Kit.Orders.pas"},"position":{"line":4,"character":17}}}
#wait 22
{"jsonrpc": "2.0", "id": 23, "method": "shutdown"}
#wait 23
{"jsonrpc":"2.0","method":"exit"}
