## halvik/project/didChangeConfiguration: to Release on Win64 writes EnvOptions once (the platform) and then the project's evaluated configuration; the same change again writes only the configuration; the main source names the project too (the project file is evaluated); an unknown file logs "Project not found.", a URI that names no file "Invalid project uri.".
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#copy {dir}/fixtures/group {tmp}/g
#grep " (WARN .*|ERROR .*|INFO Platform .*|DEBUG (EnvOptions platform: .*|Configuration of .*))$" {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/All.groupproj"]}}
{"jsonrpc":"2.0","method":"halvik/project/didChangeConfiguration","params":{"project":{"uri":"file://{tmp}/g/App/App.dproj"},"configuration":{"name":"Release","platform":"Win64"}}}
{"jsonrpc":"2.0","method":"halvik/project/didChangeConfiguration","params":{"project":{"uri":"file://{tmp}/g/App/App.dproj"},"configuration":{"name":"Release","platform":"Win64"}}}
{"jsonrpc":"2.0","method":"halvik/project/didChangeConfiguration","params":{"project":{"uri":"file://{tmp}/g/Lib/Lib.dpk"},"configuration":{"name":"Debug","platform":"WinARM64EC","properties":{"DCC_Define":"IGNORED"}}}}
{"jsonrpc":"2.0","method":"halvik/project/didChangeConfiguration","params":{"project":{"uri":"file://{tmp}/g/App/Main.pas"},"configuration":{"name":"Debug","platform":"Win32"}}}
{"jsonrpc":"2.0","method":"halvik/project/didChangeConfiguration","params":{"project":{"uri":"untitled:App.dproj"},"configuration":{"name":"Debug","platform":"Win32"}}}
{"jsonrpc":"2.0","method":"halvik/project/didChangeConfiguration","params":{"project":{"uri":"file://{tmp}/g/App/App.dproj"}}}
{"jsonrpc":"2.0","id":3,"method":"shutdown"}
#wait 3
{"jsonrpc":"2.0","method":"exit"}
