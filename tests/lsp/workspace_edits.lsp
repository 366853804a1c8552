## Editing: didOpen with the disk text, a ranged didChange inserting a line, a whole-text didChange, didClose: the database text follows each step (size and digest) and ends equal to the disk text; the file is open from didOpen to didClose. Then the .dproj and its .props import change on disk and the next load sees the new defines.
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#copy {dir}/fixtures/group {tmp}/g
#grep " DEBUG (Text of .*|Open files: .*|/\S+/g/App/App.dproj \{.*)$" {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/All.groupproj"]}}
#wait 2
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://{tmp}/g/App/Main.pas","languageId":"pascal","version":1,"text":"unit Main;\n\ninterface\n\n{$I Defs.inc}\n\nprocedure Run;\n\nimplementation\n\nuses\n  LibUnit;\n\nprocedure Run;\nbegin\n  Greet;\nend;\n\nend.\n"}}}
{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file://{tmp}/g/App/Main.pas","version":2},"contentChanges":[{"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":0}},"text":"{$DEFINE EDITED}\n"}]}}
{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file://{tmp}/g/App/Main.pas","version":3},"contentChanges":[{"range":{"start":{"line":2,"character":0},"end":{"line":3,"character":0}},"text":""}]}}
{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file://{tmp}/g/App/Main.pas","version":4},"contentChanges":[{"text":"unit Main;\ninterface\nimplementation\nend.\n"}]}}
{"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file://{tmp}/g/App/Main.pas"}}}
{"jsonrpc":"2.0","id":3,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/App/App.dproj"]}}
#wait 3
#write {tmp}/g/Common.props b'<Project><PropertyGroup><DCC_Define>EDITED;$(DCC_Define)</DCC_Define></PropertyGroup></Project>'
#write {tmp}/g/App/App.dproj b'<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">\n    <PropertyGroup>\n        <ProjectGuid>{6A3C1D2E-0F4B-4C8D-9E7A-1B2C3D4E5F60}</ProjectGuid>\n        <FrameworkType>VCL</FrameworkType>\n        <AppType>Application</AppType>\n        <MainSource>App.dpr</MainSource>\n        <Base>True</Base>\n        <Config Condition="\'$(Config)\'==\'\'">Debug</Config>\n        <Platform Condition="\'$(Platform)\'==\'\'">Win32</Platform>\n    </PropertyGroup>\n    <PropertyGroup Condition="\'$(Config)\'==\'Base\' or \'$(Base)\'!=\'\'">\n        <Base>true</Base>\n    </PropertyGroup>\n    <PropertyGroup Condition="\'$(Config)\'==\'Debug\' or \'$(Cfg_1)\'!=\'\'">\n        <Cfg_1>true</Cfg_1>\n        <Base>true</Base>\n    </PropertyGroup>\n    <PropertyGroup Condition="\'$(Config)\'==\'Release\' or \'$(Cfg_2)\'!=\'\'">\n        <Cfg_2>true</Cfg_2>\n        <Base>true</Base>\n    </PropertyGroup>\n    <PropertyGroup Condition="\'$(Base)\'!=\'\'">\n        <DCC_UnitSearchPath>..\\Include;$(DCC_UnitSearchPath)</DCC_UnitSearchPath>\n        <DCC_Define>APP;$(DCC_Define)</DCC_Define>\n    </PropertyGroup>\n    <PropertyGroup Condition="\'$(Cfg_1)\'!=\'\'">\n        <DCC_Define>TRACE;$(DCC_Define)</DCC_Define>\n    </PropertyGroup>\n    <PropertyGroup Condition="\'$(Cfg_2)\'!=\'\'">\n        <DCC_Define>RELEASE;$(DCC_Define)</DCC_Define>\n    </PropertyGroup>\n    <Import Project="..\\Common.props" Condition="Exists(\'..\\Common.props\')"/>\n    <ProjectExtensions>\n        <Borland.Personality>Delphi.Personality.12</Borland.Personality>\n        <BorlandProject>\n            <Platforms>\n                <Platform value="Win32">True</Platform>\n                <Platform value="Win64">True</Platform>\n            </Platforms>\n        </BorlandProject>\n    </ProjectExtensions>\n    <ItemGroup>\n        <DelphiCompile Include="$(MainSource)">\n            <MainSource>MainSource</MainSource>\n        </DelphiCompile>\n        <DCCReference Include="Main.pas"/>\n        <BuildConfiguration Include="Debug">\n            <Key>Cfg_1</Key>\n            <CfgParent>Base</CfgParent>\n        </BuildConfiguration>\n        <BuildConfiguration Include="Release">\n            <Key>Cfg_2</Key>\n            <CfgParent>Base</CfgParent>\n        </BuildConfiguration>\n    </ItemGroup>\n</Project>\n'
{"jsonrpc":"2.0","id":4,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/App/App.dproj"]}}
{"jsonrpc":"2.0","id":5,"method":"shutdown"}
#wait 5
{"jsonrpc":"2.0","method":"exit"}
