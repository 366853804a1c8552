## The log names the environment's variables but never shows their values: the initialize options' envVars, the toolchain's environment (given, or the process's when no installation is found) and the project evaluation that reads it.
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#env CORVANE_TEST_TOKEN=process-secret-5f3a9
#grep (secret|CORVANE_TEST_TOKEN|API_KEY) {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{"API_KEY":"client-secret-8c1d"}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/position/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"initialize","params":{"capabilities":{}}}
#wait 3
{"jsonrpc":"2.0","id":4,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/position/App.dproj"]}}
#wait 4
{"jsonrpc":"2.0","id":5,"method":"shutdown"}
#wait 5
{"jsonrpc":"2.0","method":"exit"}
