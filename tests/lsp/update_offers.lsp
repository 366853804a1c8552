## Only a newer version of this product for this platform is an update. Each answer is signed and verifies: an offer of the running version and of an older one is "no update" (four nulls, no page, nothing fetched); a minor update for another product, or for another platform, is dropped and the major update is offered alone, its notes page written and its installer fetched. Each dropped update is logged.
#service python3 {dir}/update_service.py --dir {tmp} --checks older,product,platform
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#env CORVANE_UPDATE_URL={url}
#env CORVANE_UPDATE_CA_FILE={ca}
#env CORVANE_UPDATE_VERIFYING_KEY={vkey}
#env CORVANE_UPDATE_SIGNING_KEY={skey}
#grep "Download|Verified|check for updates|Ignored" {tmp}/s.log
#log {tmp}/hits.log
#ls {tmp}/older
#ls {tmp}/product
#ls {tmp}/platform
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/older"}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/product"}}
#wait 3
{"jsonrpc":"2.0","id":4,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/platform"}}
#wait 4
{"jsonrpc":"2.0","id":5,"method":"shutdown"}
#wait 5
{"jsonrpc":"2.0","method":"exit"}
