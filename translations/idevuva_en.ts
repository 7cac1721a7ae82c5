<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>AddressBatchDialog</name>
    <message>
        <source>Endereçar em sequência</source>
        <translation>Address in sequence</translation>
    </message>
    <message>
        <source>Placas a endereçar:</source>
        <translation>Cards to address:</translation>
    </message>
    <message>
        <source>Primeiro endereço:</source>
        <translation>First address:</translation>
    </message>
    <message>
        <source>Máscara de rede:</source>
        <translation>Network mask:</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>Gateway:</translation>
    </message>
    <message>
        <source>Pular:</source>
        <translation>Skip:</translation>
    </message>
    <message>
        <source>Ordem:</source>
        <translation>Order:</translation>
    </message>
    <message>
        <source>Prévia:</source>
        <translation>Preview:</translation>
    </message>
    <message>
        <source>Aplicar</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Salvar como planejamento…</source>
        <translation>Save as plan…</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Número de série</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>Como listadas</source>
        <translation>As listed</translation>
    </message>
    <message>
        <source>Placa</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Endereço atual</source>
        <translation>Address now</translation>
    </message>
    <message>
        <source>Endereço planejado</source>
        <translation>Address planned</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Aviso</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Informe o primeiro endereço e a máscara de rede.</source>
        <translation>Give the first address and the network mask.</translation>
    </message>
    <message>
        <source>Máscara de rede inválida</source>
        <translation>Invalid network mask</translation>
    </message>
    <message>
        <source>O primeiro endereço é o endereço de broadcast da rede.</source>
        <translation>The first address is the network&apos;s broadcast address.</translation>
    </message>
    <message>
        <source>O gateway deve estar na rede do primeiro endereço.</source>
        <translation>The gateway must be in the first address&apos;s network.</translation>
    </message>
    <message>
        <source>Pular: informe endereços ou faixas A-B separados por vírgulas.</source>
        <translation>Skip: give addresses or ranges A-B separated by commas.</translation>
    </message>
    <message>
        <source>Marque as placas a endereçar.</source>
        <translation>Check the cards to address.</translation>
    </message>
    <message>
        <source>A faixa tem %1 endereço(s) livre(s) e %2 placa(s) precisam de um.</source>
        <translation>The range has %1 free address(es) and %2 card(s) need one.</translation>
    </message>
    <message>
        <source>Ex.: 10.0.0.20-10.0.0.29, 10.0.0.40</source>
        <translation>E.g. 10.0.0.20-10.0.0.29, 10.0.0.40</translation>
    </message>
    <message>
        <source>Pulado: endereço da rede</source>
        <translation>Skipped: the network&apos;s address</translation>
    </message>
    <message>
        <source>Pulado: endereço de broadcast</source>
        <translation>Skipped: the broadcast address</translation>
    </message>
    <message>
        <source>Pulado: gateway</source>
        <translation>Skipped: the gateway</translation>
    </message>
    <message>
        <source>Pulado: endereço deste computador</source>
        <translation>Skipped: this computer&apos;s address</translation>
    </message>
    <message>
        <source>Pulado: placa %1</source>
        <translation>Skipped: card %1</translation>
    </message>
    <message>
        <source>Pulado: linha do planejamento</source>
        <translation>Skipped: a row of the plan</translation>
    </message>
    <message>
        <source>Pulado: visto neste local nos últimos 30 dias</source>
        <translation>Skipped: seen at this site in the last 30 days</translation>
    </message>
    <message>
        <source>Pulado: em Pular</source>
        <translation>Skipped: in Skip</translation>
    </message>
    <message>
        <source>Pulado: um equipamento da rede responde por ele</source>
        <translation>Skipped: a host on the network answers for it</translation>
    </message>
</context>
<context>
    <name>CardFilterBar</name>
    <message>
        <source>Filtrar (Ctrl+L)</source>
        <translation>Filter (Ctrl+L)</translation>
    </message>
</context>
<context>
    <name>CardLine</name>
    <message>
        <source>Placa %1 · %2 · %3</source>
        <translation>Card %1 · %2 · %3</translation>
    </message>
    <message>
        <source>(sem número de série)</source>
        <translation>(no serial number)</translation>
    </message>
</context>
<context>
    <name>MacRecordWindow</name>
    <message>
        <source>Gravar MAC</source>
        <translation>Write MAC</translation>
    </message>
    <message>
        <source>GRAVAR NÚMERO DE MAC</source>
        <translation>WRITE MAC NUMBER</translation>
    </message>
    <message>
        <source>MAC ADDRESS:</source>
        <translation>MAC ADDRESS:</translation>
    </message>
    <message>
        <source>GRAVAR:</source>
        <translation>WRITE:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>AVISO</source>
        <translation>NOTICE</translation>
    </message>
    <message>
        <source>Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...</source>
        <translation>Settings applied successfully, wait a few seconds for the network to converge...</translation>
    </message>
    <message>
        <source>As configurações não puderam ser replicadas,Verifique novamente os parâmetros e se seu dispositivo está ligado corretamente.</source>
        <translation>The settings could not be applied. Check the parameters again and whether your device is connected correctly.</translation>
    </message>
    <message>
        <source>Selecione um item válido</source>
        <translation>Select a valid item</translation>
    </message>
    <message>
        <source>OLD MAC:  </source>
        <translation>OLD MAC:  </translation>
    </message>
    <message>
        <source>MAC: </source>
        <translation>MAC: </translation>
    </message>
    <message>
        <source>Número de série inválido</source>
        <translation>Invalid serial number</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>GERENCIAR
VIA WEB</source>
        <translation>MANAGE
VIA WEB</translation>
    </message>
    <message>
        <source>CONFIGURAR</source>
        <translation>CONFIGURE</translation>
    </message>
    <message>
        <source>PROCURAR</source>
        <translation>SEARCH</translation>
    </message>
    <message>
        <source>       AJUDA</source>
        <translation>       HELP</translation>
    </message>
    <message>
        <source>Número de série</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>Endereço IP</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:600; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Nenhum item localizado na rede&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:600; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;No device found on the network&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>           SAIR</source>
        <translation>           EXIT</translation>
    </message>
    <message>
        <source>EXPORTAR
LISTA</source>
        <translation>EXPORT
LIST</translation>
    </message>
    <message>
        <source>URL para acesso:</source>
        <translation>Access URL:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Versão de firmware:</source>
        <translation>&lt;br&gt;Firmware version:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Máscara de rede:</source>
        <translation>&lt;br&gt;Network mask:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Default gateway:</source>
        <translation>&lt;br&gt;Default gateway:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Protegido por senha:</source>
        <translation>&lt;br&gt;Password protected:</translation>
    </message>
    <message>
        <source>Sim</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Não</source>
        <translation>No</translation>
    </message>
    <message>
        <source>&lt;br&gt;Interface de rede:</source>
        <translation>&lt;br&gt;Network interface:</translation>
    </message>
    <message>
        <source>IP;Número de série;MAC ADDRESS</source>
        <extracomment>The exported list&apos;s header line. Keep it as it is: idevuva-cli apply reads the list back by these column names, whatever the language of the program that wrote it.</extracomment>
        <translation>IP;Número de série;MAC ADDRESS</translation>
    </message>
    <message>
        <source>Salvar planilha</source>
        <translation>Save spreadsheet</translation>
    </message>
    <message>
        <source>Planilha (*.csv)</source>
        <translation>Spreadsheet (*.csv)</translation>
    </message>
    <message>
        <source>Interface WEB</source>
        <translation>Web interface</translation>
    </message>
    <message>
        <source>Primeiros ajustes</source>
        <translation>Initial settings</translation>
    </message>
    <message>
        <source>Procurar dispositivos</source>
        <translation>Search for devices</translation>
    </message>
    <message>
        <source>Compilado em: </source>
        <translation>Built on: </translation>
    </message>
    <message>
        <source>    - Clique em procurar dispositivos
    - Selecione as configurações iniciais de rede e segurança
    - Clique duas vezes para acessar a interface WEB</source>
        <translation>    - Click search for devices
    - Choose the initial network and security settings
    - Double-click a device to open its web interface</translation>
    </message>
    <message>
        <source>Procurando ...</source>
        <translation>Searching ...</translation>
    </message>
    <message numerus="yes">
        <source> nobreak(s) localizado(s) na rede</source>
        <translation>
            <numerusform> UPS unit found on the network</numerusform>
            <numerusform> UPS units found on the network</numerusform>
        </translation>
    </message>
    <message>
        <source>Nenhum item localizado na rede</source>
        <translation>No device found on the network</translation>
    </message>
    <message>
        <source>Selecione um item válido</source>
        <translation>Select a valid item</translation>
    </message>
    <message>
        <source>Usuário ou senha inválidos</source>
        <translation>Invalid user or password</translation>
    </message>
    <message>
        <source>Digite a senha</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>Usuário</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Senha</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Não foi possível salvar o arquivo %1</source>
        <translation>Could not save the file %1</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Atenção: o endereço IP %1 também é usado por %2.</source>
        <translation>Warning: the IP address %1 is also used by %2.</translation>
    </message>
    <message>
        <source>Atenção: o endereço IP %1 é deste computador.</source>
        <translation>Warning: the IP address %1 belongs to this computer.</translation>
    </message>
    <message>
        <source>Atenção: a placa ainda não tem endereço IP.</source>
        <translation>Warning: the card has no IP address yet.</translation>
    </message>
    <message>
        <source>Atenção: o endereço IP %1 está fora da rede deste computador em %2 (%3); a página da placa pode não abrir. Use CONFIGURAR para dar a ela um endereço desta rede.</source>
        <translation>Warning: the IP address %1 is outside this computer&apos;s network on %2 (%3); the card&apos;s page may not open. Use CONFIGURE to give it an address of this network.</translation>
    </message>
    <message>
        <source>sem endereço IPv4</source>
        <translation>no IPv4 address</translation>
    </message>
    <message>
        <source>Planejamento</source>
        <translation>Site plan</translation>
    </message>
    <message>
        <source>Abrir planejamento...</source>
        <translation>Open site plan...</translation>
    </message>
    <message>
        <source>Fechar planejamento</source>
        <translation>Close site plan</translation>
    </message>
    <message>
        <source>Abrir planejamento</source>
        <translation>Open site plan</translation>
    </message>
    <message>
        <source>Planejamento: placa fora do planejamento</source>
        <translation>Site plan: card not in the plan</translation>
    </message>
    <message>
        <source>Planejamento: conforme</source>
        <translation>Site plan: as planned</translation>
    </message>
    <message>
        <source>Planejamento: difere (%1)</source>
        <translation>Site plan: differs (%1)</translation>
    </message>
    <message>
        <source>Não foi possível abrir o arquivo %1</source>
        <translation>Could not open the file %1</translation>
    </message>
    <message>
        <source>linha %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>O planejamento %1 não foi aberto:</source>
        <translation>The site plan %1 was not opened:</translation>
    </message>
    <message>
        <source>Exibir</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Todas as placas</source>
        <translation>All cards</translation>
    </message>
    <message>
        <source>Somente placas com avisos</source>
        <translation>Only cards with warnings</translation>
    </message>
    <message>
        <source>Somente placas que diferem do planejamento</source>
        <translation>Only cards that differ from the plan</translation>
    </message>
    <message>
        <source>Somente placas novas</source>
        <translation>Only new cards</translation>
    </message>
    <message>
        <source>Nova desde %1</source>
        <translation>New since %1</translation>
    </message>
    <message>
        <source>Planejamento: linha %1: %2</source>
        <translation>Site plan: line %1: %2</translation>
    </message>
    <message>
        <source>Copiar número de série</source>
        <translation>Copy serial number</translation>
    </message>
    <message>
        <source>Copiar MAC</source>
        <translation>Copy MAC</translation>
    </message>
    <message>
        <source>Copiar IP</source>
        <translation>Copy IP</translation>
    </message>
    <message>
        <source>Mostrando %1 de %2</source>
        <translation>Showing %1 of %2</translation>
    </message>
    <message>
        <source>Número de série:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>MAC Address:</source>
        <translation>MAC Address:</translation>
    </message>
    <message>
        <source>(sem endereço IP)</source>
        <translation>(no IP address)</translation>
    </message>
    <message>
        <source>Não foi possível abrir um navegador. Copie o endereço da página da placa e abra-o em um navegador:
%1</source>
        <translation>Could not start a browser. Copy the address of the card&apos;s page and open it in a browser:
%1</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>máscara</source>
        <translation>mask</translation>
    </message>
    <message>
        <source>gateway</source>
        <translation>gateway</translation>
    </message>
    <message>
        <source>proteção por senha</source>
        <translation>password protection</translation>
    </message>
    <message>
        <source>usuário</source>
        <translation>user</translation>
    </message>
    <message>
        <source>senha</source>
        <translation>password</translation>
    </message>
    <message>
        <source>Aplicar planejamento...</source>
        <translation>Apply site plan...</translation>
    </message>
    <message>
        <source>Exportar planejamento...</source>
        <translation>Export site plan...</translation>
    </message>
    <message>
        <source>Planejamento: linha %1: placa ausente, não respondeu</source>
        <translation>Site plan: line %1: card missing, it did not answer</translation>
    </message>
    <message numerus="yes">
        <source>%n conforme</source>
        <translation>
            <numerusform>%n as planned</numerusform>
            <numerusform>%n as planned</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n conformes</source>
        <translation>
            <numerusform>%n as planned</numerusform>
            <numerusform>%n as planned</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n difere</source>
        <translation>
            <numerusform>%n differs</numerusform>
            <numerusform>%n differ</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n diferem</source>
        <translation>
            <numerusform>%n differs</numerusform>
            <numerusform>%n differ</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ausente</source>
        <translation>
            <numerusform>%n missing</numerusform>
            <numerusform>%n missing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ausentes</source>
        <translation>
            <numerusform>%n missing</numerusform>
            <numerusform>%n missing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n fora do planejamento</source>
        <translation>
            <numerusform>%n not in the plan</numerusform>
            <numerusform>%n not in the plan</numerusform>
        </translation>
    </message>
    <message>
        <source>Planejamento %1: %2</source>
        <translation>Site plan %1: %2</translation>
    </message>
    <message>
        <source>Marcas da lista:</source>
        <translation>Marks of the list:</translation>
    </message>
    <message>
        <source>triângulo amarelo com &quot;!&quot; (IP): placa sem endereço ainda, ou fora da rede deste computador</source>
        <translation>Yellow triangle with &quot;!&quot; (IP): a card with no address yet, or outside this computer&apos;s network</translation>
    </message>
    <message>
        <source>estrela azul (MAC): placa nova, que a primeira busca não listou</source>
        <translation>Blue star (MAC): a new card, one the first search did not list</translation>
    </message>
    <message>
        <source>com um planejamento aberto (número de série): visto verde conforme, &quot;≠&quot; amarelo difere, &quot;+&quot; cinza fora do planejamento</source>
        <translation>With a site plan open (serial number): green tick as planned, yellow &quot;≠&quot; differs, grey &quot;+&quot; not in the plan</translation>
    </message>
    <message>
        <source>linha cinzenta com &quot;−&quot;: placa do planejamento que não respondeu</source>
        <translation>Grey row with &quot;−&quot;: a card of the plan that did not answer</translation>
    </message>
    <message>
        <source>Ctrl+L filtra a lista (Esc limpa); o menu Exibir mostra só parte das placas.</source>
        <translation>Ctrl+L filters the list (Esc clears it); the View menu shows only some of the cards.</translation>
    </message>
    <message>
        <source>Ctrl+C copia o número de série, o MAC e o IP da placa selecionada.</source>
        <translation>Ctrl+C copies the serial number, MAC and IP of the selected card.</translation>
    </message>
    <message>
        <source>O botão direito do mouse abre o menu da placa: interface WEB, primeiros ajustes, procurar, copiar.</source>
        <translation>The right mouse button opens the card&apos;s menu: web interface, first settings, search, copy.</translation>
    </message>
    <message>
        <source>Planejamento: abra uma planilha (a de idevuva-cli apply) para comparar as placas com ela; &quot;Exportar planejamento&quot; salva as placas listadas nessa planilha.</source>
        <translation>Site plan: open a spreadsheet (the one idevuva-cli apply reads) to compare the cards with it; &quot;Export site plan&quot; saves the cards listed as such a spreadsheet.</translation>
    </message>
    <message>
        <source>Exportar planejamento</source>
        <translation>Export site plan</translation>
    </message>
    <message>
        <source>Este endereço leva a este computador: a página da placa não é aberta.</source>
        <translation>This address leads to this computer: the card&apos;s page is not opened.</translation>
    </message>
    <message>
        <source>Abrir a página da placa assim mesmo?</source>
        <translation>Open the card&apos;s page anyway?</translation>
    </message>
    <message>
        <source>Planejamento exportado para %1</source>
        <translation>Site plan exported to %1</translation>
    </message>
    <message>
        <source>Respostas divergentes: nesta busca, mais de um registro respondeu pelo MAC %1, e não se sabe qual é a placa. Nada é enviado a ela; procure de novo e veja quem mais responde por esse MAC.</source>
        <translation>Conflicting replies: in this search more than one record answered for MAC %1, and which one is the card cannot be told. Nothing is sent to it; search again and see who else answers for that MAC.</translation>
    </message>
    <message>
        <source>círculo vermelho com &quot;!&quot; (IP): o endereço é de outra placa ou deste computador, ou respostas divergentes (registros diferentes para um MAC: nada é enviado à placa)</source>
        <translation>Red circle with &quot;!&quot; (IP): the address is another card&apos;s or this computer&apos;s, or conflicting replies (different records for one MAC: nothing is sent to the card)</translation>
    </message>
    <message>
        <source>Atenção: respostas divergentes: nesta busca, o MAC %1 respondeu também como %2. Não se sabe qual é a placa; nada é enviado a ela.</source>
        <translation>Warning: conflicting replies: in this search MAC %1 also answered as %2. Which one is the card cannot be told; nothing is sent to it.</translation>
    </message>
    <message>
        <source>Endereçar em sequência…</source>
        <translation>Address in sequence…</translation>
    </message>
</context>
<context>
    <name>MaintenanceWindow</name>
    <message>
        <source>Modo Manutenção</source>
        <translation>Maintenance Mode</translation>
    </message>
    <message>
        <source>MODO MANUTENÇÃO</source>
        <translation>MAINTENANCE MODE</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Selecionar Arquivo e Atualizar o Firmware</source>
        <translation>Select File and Update the Firmware</translation>
    </message>
    <message>
        <source>REBOOT</source>
        <translation>REBOOT</translation>
    </message>
    <message>
        <source>FACTORY RESET</source>
        <translation>FACTORY RESET</translation>
    </message>
    <message>
        <source>AVISO</source>
        <translation>NOTICE</translation>
    </message>
    <message>
        <source>VARNEL SNMP Utility</source>
        <translation>VARNEL SNMP Utility</translation>
    </message>
    <message>
        <source>Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...</source>
        <translation>Settings applied successfully, wait a few seconds for the network to converge...</translation>
    </message>
    <message>
        <source>As configurações não puderam ser replicadas,Verifique novamente os parâmetros e se seu dispositivo está ligado corretamente.</source>
        <translation>The settings could not be applied. Check the parameters again and whether your device is connected correctly.</translation>
    </message>
    <message>
        <source>Selecione um item válido</source>
        <translation>Select a valid item</translation>
    </message>
    <message>
        <source>Abrir Arquivo</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>Arquivo de Firmware (*.bin)</source>
        <translation>Firmware File (*.bin)</translation>
    </message>
    <message>
        <source>Firmware atualizado com sucesso</source>
        <translation>Firmware updated successfully</translation>
    </message>
    <message>
        <source>Arquivo de firmware invalido</source>
        <translation>Invalid firmware file</translation>
    </message>
    <message>
        <source>Arquivo de firmware invalido hash</source>
        <translation>Invalid firmware file hash</translation>
    </message>
    <message>
        <source>Impossível se conectar ao dispositivo, verifique o endereço</source>
        <translation>Cannot connect to the device, check the address</translation>
    </message>
    <message>
        <source>Erro interno ao atualizar firmware</source>
        <translation>Internal error while updating the firmware</translation>
    </message>
    <message>
        <source>Conexão perdida durante a atualização do firmware</source>
        <translation>Connection lost during the firmware update</translation>
    </message>
    <message>
        <source>Este endereço leva a este computador: o firmware não é enviado.</source>
        <translation>This address leads to this computer: the firmware is not sent.</translation>
    </message>
    <message>
        <source>Enviar o firmware a este endereço assim mesmo?</source>
        <translation>Send the firmware to this address anyway?</translation>
    </message>
    <message>
        <source>Sim</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Não</source>
        <translation>No</translation>
    </message>
    <message>
        <source>A placa não confirmou o recebimento do firmware</source>
        <translation>The card did not acknowledge the firmware</translation>
    </message>
    <message>
        <source>A atualização do firmware excedeu o tempo limite</source>
        <translation>The firmware update took longer than its deadline</translation>
    </message>
</context>
<context>
    <name>PlanApplication</name>
    <message>
        <source>linha %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>O planejamento não pode ser aplicado:</source>
        <translation>The plan cannot be applied:</translation>
    </message>
    <message>
        <source>Todas as placas já estão como planejado.</source>
        <translation>Every card is as planned already.</translation>
    </message>
    <message>
        <source>Aplicando o planejamento...</source>
        <translation>Applying the plan...</translation>
    </message>
    <message>
        <source>%1, MAC %2</source>
        <translation>%1, MAC %2</translation>
    </message>
    <message>
        <source>sim</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>não</source>
        <translation>No</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Máscara</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>Proteção com senha</source>
        <translation>Password protection</translation>
    </message>
    <message>
        <source>Usuário</source>
        <translation>User</translation>
    </message>
    <message>
        <source>(nenhum)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>Senha: alterada</source>
        <translation>Password: changed</translation>
    </message>
    <message numerus="yes">
        <source>Aplicar o planejamento a %n placa(s)?</source>
        <translation>
            <numerusform>Apply the plan to %n card?</numerusform>
            <numerusform>Apply the plan to %n cards?</numerusform>
        </translation>
    </message>
    <message>
        <source>Aplicar</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>nenhum planejamento aberto</source>
        <translation>No site plan open</translation>
    </message>
    <message>
        <source>o planejamento está sendo aplicado</source>
        <translation>The site plan is being applied</translation>
    </message>
    <message>
        <source>nenhuma placa difere do planejamento</source>
        <translation>No card differs from the site plan</translation>
    </message>
    <message>
        <source>não respondeu: %1</source>
        <translation>Did not answer: %1</translation>
    </message>
</context>
<context>
    <name>PlanLoginDialog</name>
    <message>
        <source>Login das placas protegidas</source>
        <translation>Login of the protected cards</translation>
    </message>
    <message>
        <source>Usuário</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Senha</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Placas protegidas pelo usuário %1:</source>
        <translation>Cards protected by user %1:</translation>
    </message>
    <message>
        <source>Digite a senha</source>
        <translation>Enter the password</translation>
    </message>
</context>
<context>
    <name>PlanResultDialog</name>
    <message>
        <source>Resultado do planejamento</source>
        <translation>Result of the plan</translation>
    </message>
    <message>
        <source>Número de série</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>Resultado</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Detalhe</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Tentar o login de novo...</source>
        <translation>Try the login again...</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Configurações Iniciais</source>
        <translation>Initial Settings</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Ativar</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Desativar</source>
        <translation>Disable</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>MÁSCARA</source>
        <translation>MASK</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>GATEWAY</translation>
    </message>
    <message>
        <source>USUÁRIO</source>
        <translation>USER</translation>
    </message>
    <message>
        <source>SENHA</source>
        <translation>PASSWORD</translation>
    </message>
    <message>
        <source>REPITA A SENHA</source>
        <translation>REPEAT PASSWORD</translation>
    </message>
    <message>
        <source>Aplicar</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>CONFIGURAÇÕES INICIAIS</source>
        <translation>INITIAL SETTINGS</translation>
    </message>
    <message>
        <source>Proteger com Senha</source>
        <translation>Protect with Password</translation>
    </message>
    <message>
        <source>Selecione um item válido</source>
        <translation>Select a valid item</translation>
    </message>
    <message>
        <source>Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...</source>
        <translation>Settings applied successfully, wait a few seconds for the network to converge...</translation>
    </message>
    <message>
        <source>As configurações não puderam ser replicadas,Verifique novamente os parâmetros e se seu dispositivo estáligado corretamente.</source>
        <translation>The settings could not be applied. Check the parameters again and whether your device is connected correctly.</translation>
    </message>
    <message>
        <source>(vazio)</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>DHCP: desativado → ativado (atual → planejado)</source>
        <translation>DHCP: disabled → enabled (current → planned)</translation>
    </message>
    <message>
        <source>DHCP: ativado → desativado (atual → planejado)</source>
        <translation>DHCP: enabled → disabled (current → planned)</translation>
    </message>
    <message>
        <source>IP: %1 → %2 (atual → planejado)</source>
        <translation>IP: %1 → %2 (current → planned)</translation>
    </message>
    <message>
        <source>Máscara: %1 → %2 (atual → planejado)</source>
        <translation>Mask: %1 → %2 (current → planned)</translation>
    </message>
    <message>
        <source>Gateway: %1 → %2 (atual → planejado)</source>
        <translation>Gateway: %1 → %2 (current → planned)</translation>
    </message>
    <message>
        <source>Proteção com senha: desativada → ativada (atual → planejado)</source>
        <translation>Password protection: disabled → enabled (current → planned)</translation>
    </message>
    <message>
        <source>Proteção com senha: ativada → desativada (atual → planejado)</source>
        <translation>Password protection: enabled → disabled (current → planned)</translation>
    </message>
    <message>
        <source>Usuário: %1 → %2 (atual → planejado)</source>
        <translation>User: %1 → %2 (current → planned)</translation>
    </message>
    <message>
        <source>Senha: a atual → a planejada (nenhuma é mostrada)</source>
        <translation>Password: the current one → the planned one (neither is shown)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>idevuva: a variável %1 foi ignorada: deve ser um número inteiro de milissegundos de %2 a %3, não &quot;%4&quot;</source>
        <translation>idevuva: the variable %1 was ignored: it must be a whole number of milliseconds from %2 to %3, not &quot;%4&quot;</translation>
    </message>
</context>
</TS>
