<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>CardRequest</name>
    <message>
        <source>dhcp &quot;%1&quot; is not one of sim, não, yes, no, 1, 0</source>
        <translation>dhcp &quot;%1&quot; não é um de sim, não, yes, no, 1, 0</translation>
    </message>
</context>
<context>
    <name>CardSelector</name>
    <message>
        <source>&quot;%1&quot; is not a MAC address</source>
        <translation>&quot;%1&quot; não é um endereço MAC</translation>
    </message>
    <message>
        <source>neither serial nor mac says which card</source>
        <translation>nem serial nem mac dizem qual é a placa</translation>
    </message>
    <message>
        <source>no card with %1 answered the search</source>
        <translation>nenhuma placa com %1 respondeu à procura</translation>
    </message>
    <message>
        <source> on </source>
        <translation> em </translation>
    </message>
    <message>
        <source>%1 matches %2 cards (%3)%4</source>
        <translation>%1 corresponde a %2 placas (%3)%4</translation>
    </message>
    <message>
        <source>; use --interface</source>
        <translation>; use --interface</translation>
    </message>
    <message>
        <source>; give the MAC address</source>
        <translation>; informe o endereço MAC</translation>
    </message>
    <message>
        <source>the card with MAC %1 reports serial &quot;%2&quot;, not &quot;%3&quot;</source>
        <translation>a placa com MAC %1 informa o número de série &quot;%2&quot;, não &quot;%3&quot;</translation>
    </message>
    <message>
        <source>serial &quot;%1&quot;</source>
        <translation>número de série &quot;%1&quot;</translation>
    </message>
    <message>
        <source>MAC %1 (serial &quot;%2&quot;)</source>
        <translation>MAC %1 (número de série &quot;%2&quot;)</translation>
    </message>
    <message>
        <source>the card is protected: give its login (--login USER)</source>
        <translation>a placa é protegida: informe o login dela (--login USUÁRIO)</translation>
    </message>
    <message>
        <source>the login does not match the card&apos;s user and password</source>
        <translation>o login não confere com o usuário e a senha da placa</translation>
    </message>
</context>
<context>
    <name>CsvTable</name>
    <message>
        <source>text after the closing quote of a field</source>
        <translation>texto depois das aspas que fecham um campo</translation>
    </message>
    <message>
        <source>a quoted field is not closed</source>
        <translation>um campo entre aspas não foi fechado</translation>
    </message>
    <message>
        <source>the file holds no header line</source>
        <translation>o arquivo não tem linha de cabeçalho</translation>
    </message>
</context>
<context>
    <name>FailureText</name>
    <message>
        <source>no network interface can carry card frames</source>
        <translation>Nenhuma interface de rede pode levar os quadros das placas</translation>
    </message>
    <message>
        <source>no permission to capture network frames: join the group idevuva (sudo adduser YOUR_USER idevuva) or run as root</source>
        <translation>Sem permissão para capturar pacotes de rede. Entre no grupo idevuva (sudo adduser SEU_USUÁRIO idevuva) ou execute como root.</translation>
    </message>
    <message>
        <source>the capture helper failed: %1</source>
        <translation>O auxiliar de captura falhou: %1</translation>
    </message>
    <message>
        <source>the network interface went away: %1</source>
        <translation>A interface de rede deixou de existir: %1</translation>
    </message>
    <message>
        <source>the card refused the command (reply code %1)</source>
        <translation>A placa recusou o comando (código de resposta %1)</translation>
    </message>
    <message>
        <source>no answer from the card within %1 s</source>
        <translation>A placa não respondeu em %1 s</translation>
    </message>
    <message>
        <source>too many requests to the cards in the last second; nothing was sent, try again in a moment</source>
        <translation>Pedidos demais às placas no último segundo; nada foi enviado, tente de novo em instantes</translation>
    </message>
    <message>
        <source>no free capture slot on this machine: other windows or commands are searching or sending; nothing was sent, try again in a moment</source>
        <translation>Nenhuma vaga de captura livre neste computador: outras janelas ou comandos estão buscando ou enviando; nada foi enviado, tente de novo em instantes</translation>
    </message>
    <message>
        <source>cannot use the network interface: %1</source>
        <translation>Não foi possível abrir a interface de rede: %1</translation>
    </message>
    <message>
        <source>no such file or directory</source>
        <translation>arquivo ou diretório inexistente</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permissão negada</translation>
    </message>
    <message>
        <source>it is a directory</source>
        <translation>é um diretório</translation>
    </message>
    <message>
        <source>a part of the path is not a directory</source>
        <translation>uma parte do caminho não é um diretório</translation>
    </message>
    <message>
        <source>the file name is too long</source>
        <translation>o nome do arquivo é longo demais</translation>
    </message>
    <message>
        <source>too many symbolic links</source>
        <translation>links simbólicos demais</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>erro de entrada/saída</translation>
    </message>
    <message>
        <source>too many open files</source>
        <translation>arquivos abertos demais</translation>
    </message>
    <message>
        <source>conflicting replies: more than one record answered for this card&apos;s MAC address in one search, so which one is the card cannot be told; nothing was sent to it</source>
        <translation>respostas divergentes: mais de um registro respondeu pelo endereço MAC desta placa numa mesma busca, e não se sabe qual deles é a placa; nada foi enviado a ela</translation>
    </message>
    <message>
        <source>no such device</source>
        <translation>dispositivo inexistente</translation>
    </message>
</context>
<context>
    <name>Provisioner</name>
    <message>
        <source>applied and verified</source>
        <translation>aplicado e verificado</translation>
    </message>
    <message>
        <source>applied, not verified</source>
        <translation>aplicado, não verificado</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>recusado</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>sem resposta</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>falhou</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>ignorado</translation>
    </message>
    <message>
        <source>planned</source>
        <translation>planejado</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>sem mudança</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>ausente</translation>
    </message>
    <message>
        <source>the card did not answer the search</source>
        <translation>a placa não respondeu à procura</translation>
    </message>
    <message>
        <source>wrong login</source>
        <translation>login incorreto</translation>
    </message>
    <message>
        <source>the checking search failed: %1</source>
        <translation>a procura de verificação falhou: %1</translation>
    </message>
    <message>
        <source>the card did not answer the checking search</source>
        <translation>a placa não respondeu à procura de verificação</translation>
    </message>
    <message>
        <source>the card reports </source>
        <translation>a placa informa </translation>
    </message>
    <message>
        <source>the checking search: %1</source>
        <translation>a busca de verificação: %1</translation>
    </message>
</context>
<context>
    <name>ProvisioningPlan</name>
    <message>
        <source>card %1 is already configured on line %2</source>
        <translation>a placa %1 já é configurada na linha %2</translation>
    </message>
    <message>
        <source>address %1 is already given to a card on line %2</source>
        <translation>o endereço %1 já é dado a uma placa na linha %2</translation>
    </message>
    <message>
        <source>card %1: %2</source>
        <translation>placa %1: %2</translation>
    </message>
</context>
<context>
    <name>ProvisioningSheet</name>
    <message>
        <source>(empty, column %1)</source>
        <translation>(vazia, coluna %1)</translation>
    </message>
    <message>
        <source>column &quot;%1&quot; is given twice (columns %2 and %3)</source>
        <translation>a coluna &quot;%1&quot; aparece duas vezes (colunas %2 e %3)</translation>
    </message>
    <message>
        <source>unknown column%1 %2 (known: %3)</source>
        <translation>coluna%1 desconhecida%1 %2 (conhecidas: %3)</translation>
    </message>
    <message>
        <source>no column &quot;serial&quot; or &quot;mac&quot; names the cards</source>
        <translation>nenhuma coluna &quot;serial&quot; ou &quot;mac&quot; identifica as placas</translation>
    </message>
    <message>
        <source>%1 fields, but the header has %2 columns</source>
        <translation>%1 campos, mas o cabeçalho tem %2 colunas</translation>
    </message>
</context>
<context>
    <name>RecordLocation</name>
    <message>
        <source>%1 is neither a file nor a postgresql:// address</source>
        <translation>%1 não é um arquivo nem um endereço postgresql://</translation>
    </message>
    <message>
        <source>A record&apos;s address carries no password: put it in ~/.pgpass, or in the file PGPASSFILE names</source>
        <translation>O endereço de um registro não leva senha: coloque-a em ~/.pgpass ou no arquivo que PGPASSFILE indica</translation>
    </message>
    <message>
        <source>%1: the port is not a number from 1 to 65535</source>
        <translation>%1: a porta não é um número de 1 a 65535</translation>
    </message>
    <message>
        <source>%1 is not postgresql://USER@HOST[:PORT]/DB[?sslmode=MODE]</source>
        <translation>%1 não é postgresql://USUÁRIO@HOST[:PORTA]/BANCO[?sslmode=MODO]</translation>
    </message>
    <message>
        <source>a record&apos;s address takes sslmode only, not %1</source>
        <translation>o endereço de um registro aceita apenas sslmode, não %1</translation>
    </message>
    <message>
        <source>sslmode is one of %1, not %2</source>
        <translation>sslmode é um de %1, não %2</translation>
    </message>
</context>
<context>
    <name>RecordSchema</name>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 não pode ser lido: %2</translation>
    </message>
    <message>
        <source>%1 is a database, but not a record of this program</source>
        <translation>%1 é um banco de dados, mas não um registro deste programa</translation>
    </message>
    <message>
        <source>%1: the record&apos;s version cannot be read (%2)</source>
        <translation>%1: a versão do registro não pode ser lida (%2)</translation>
    </message>
    <message>
        <source>%1 is a record of version %2; this program knows version %3 and older. Nothing was written to it.</source>
        <translation>%1 é um registro da versão %2; este programa conhece a versão %3 e anteriores. Nada foi escrito nele.</translation>
    </message>
    <message>
        <source>%1 cannot be used: %2</source>
        <translation>%1 não pode ser usado: %2</translation>
    </message>
    <message>
        <source>%1: the record could not be brought to version %2 (%3)</source>
        <translation>%1: o registro não pôde ser levado à versão %2 (%3)</translation>
    </message>
</context>
<context>
    <name>RecordStore</name>
    <message>
        <source>The record %1 cannot be used: %2</source>
        <translation>O registro %1 não pode ser usado: %2</translation>
    </message>
    <message>
        <source>The record is off</source>
        <translation>O registro está desligado</translation>
    </message>
    <message>
        <source>the file cannot be written</source>
        <translation>o arquivo não pode ser escrito</translation>
    </message>
    <message>
        <source>PGPASSWORD is set; the record&apos;s password is read from ~/.pgpass or the file PGPASSFILE names, never from the environment</source>
        <translation>PGPASSWORD está definida; a senha do registro é lida de ~/.pgpass ou do arquivo que PGPASSFILE indica, nunca do ambiente</translation>
    </message>
    <message>
        <source>it is not open</source>
        <translation>ele não está aberto</translation>
    </message>
    <message>
        <source>a write failed</source>
        <translation>uma escrita falhou</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n row(s) whose references do not hold</source>
        <translation>
            <numerusform>%1: %n linha cujas referências não se sustentam</numerusform>
            <numerusform>%1: %n linhas cujas referências não se sustentam</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ReportBuilder</name>
    <message>
        <source>the record knows no site yet</source>
        <translation>o registro ainda não conhece nenhum local</translation>
    </message>
    <message>
        <source>the record does not know the site &quot;%1&quot;; it knows: %2</source>
        <translation>o registro não conhece o local &quot;%1&quot;; ele conhece: %2</translation>
    </message>
</context>
<context>
    <name>ReportHtml</name>
    <message>
        <source>Summary</source>
        <translation>Resumo</translation>
    </message>
    <message>
        <source>Cards</source>
        <translation>Placas</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Ações</translation>
    </message>
    <message>
        <source>Absent</source>
        <translation>Ausentes</translation>
    </message>
</context>
<context>
    <name>ReportTexts</name>
    <message>
        <source>Handover report</source>
        <translation>Relatório de entrega</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sim</translation>
    </message>
    <message>
        <source>no</source>
        <translation>não</translation>
    </message>
    <message>
        <source>address also used by %1</source>
        <translation>endereço também usado por %1</translation>
    </message>
    <message>
        <source>no address yet</source>
        <translation>ainda sem endereço</translation>
    </message>
    <message>
        <source>as planned</source>
        <translation>como planejado</translation>
    </message>
    <message>
        <source>differs: %1</source>
        <translation>difere: %1</translation>
    </message>
    <message>
        <source>not in the plan</source>
        <translation>fora do planejamento</translation>
    </message>
    <message>
        <source>settings</source>
        <translation>configurações</translation>
    </message>
    <message>
        <source>plan row</source>
        <translation>linha do planejamento</translation>
    </message>
    <message>
        <source>reboot</source>
        <translation>reinício</translation>
    </message>
    <message>
        <source>factory reset</source>
        <translation>volta à configuração de fábrica</translation>
    </message>
    <message>
        <source>firmware upload</source>
        <translation>envio de firmware</translation>
    </message>
    <message>
        <source>factory MAC write</source>
        <translation>gravação do MAC de fábrica</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>verificado</translation>
    </message>
    <message>
        <source>not verified</source>
        <translation>não verificado</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>recusado</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>sem resposta</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>falhou</translation>
    </message>
    <message>
        <source>page %1 of %2</source>
        <translation>página %1 de %2</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Número de série</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>Máscara</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Protected</source>
        <translation>Protegida</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>First seen</source>
        <translation>Vista pela primeira vez</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>Vista pela última vez</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Avisos</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>Planejamento</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Quando</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Placa</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Ação</translation>
    </message>
    <message>
        <source>Asked (before → after)</source>
        <translation>Pedido (antes → depois)</translation>
    </message>
    <message>
        <source>Who</source>
        <translation>Quem</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Resultado</translation>
    </message>
    <message>
        <source>Cards found: %1</source>
        <translation>Placas encontradas: %1</translation>
    </message>
    <message>
        <source>Changed: %1</source>
        <translation>Alteradas: %1</translation>
    </message>
    <message>
        <source>Verified: %1</source>
        <translation>Verificadas: %1</translation>
    </message>
    <message>
        <source>Not verified: %1</source>
        <translation>Não verificadas: %1</translation>
    </message>
    <message>
        <source>Absent: %1</source>
        <translation>Ausentes: %1</translation>
    </message>
    <message>
        <source>Open warnings: %1</source>
        <translation>Avisos em aberto: %1</translation>
    </message>
    <message>
        <source>Site: %1</source>
        <translation>Local: %1</translation>
    </message>
    <message>
        <source>Span: %1 to %2</source>
        <translation>Período: %1 a %2</translation>
    </message>
    <message>
        <source>Technician: %1</source>
        <translation>Técnico: %1</translation>
    </message>
    <message>
        <source>Host: %1</source>
        <translation>Computador: %1</translation>
    </message>
    <message>
        <source>Program version: %1</source>
        <translation>Versão do programa: %1</translation>
    </message>
    <message>
        <source>Made on: %1</source>
        <translation>Feito em: %1</translation>
    </message>
    <message>
        <source>set</source>
        <translation>definida</translation>
    </message>
</context>
<context>
    <name>SettingsRules</name>
    <message>
        <source>DHCP is asked for together with a static address</source>
        <translation>DHCP foi pedido junto com um endereço fixo</translation>
    </message>
    <message>
        <source>no protection is asked for together with a user or password</source>
        <translation>sem proteção foi pedido junto com um usuário ou senha</translation>
    </message>
    <message>
        <source>IP, mask and gateway must not be empty</source>
        <translation>IP, máscara de rede e gateway não podem ficar em branco</translation>
    </message>
    <message>
        <source>invalid IP addresses, check the fields</source>
        <translation>Endereços IP inválidos, verifique os campos</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; is not an IPv4 address (four numbers from 0 to 255 with dots between)</source>
        <translation>%1 &quot;%2&quot; não é um endereço IPv4 (quatro números de 0 a 255 separados por pontos)</translation>
    </message>
    <message>
        <source>the user and password must not be empty</source>
        <translation>Campos de autenticação não podem ficar em branco</translation>
    </message>
    <message>
        <source>the two passwords differ</source>
        <translation>As duas senhas nao sao iguais</translation>
    </message>
    <message>
        <source>the user and the password hold at most %1 bytes each</source>
        <translation>Usuário e senha têm no máximo %1 bytes cada</translation>
    </message>
    <message>
        <source>%1 %2 (written %3)</source>
        <translation>%1 %2 (gravado %3)</translation>
    </message>
    <message>
        <source>static</source>
        <translation>fixo</translation>
    </message>
    <message>
        <source>protected</source>
        <translation>protegido</translation>
    </message>
    <message>
        <source>open</source>
        <translation>aberto</translation>
    </message>
    <message>
        <source>password differs from the one written</source>
        <translation>a senha difere da gravada</translation>
    </message>
    <message>
        <source>%1/%2 via %3</source>
        <translation>%1/%2 via %3</translation>
    </message>
    <message>
        <source>protected (user %1)</source>
        <translation>protegido (usuário %1)</translation>
    </message>
    <message>
        <source>invalid network mask</source>
        <translation>Máscara de rede inválida</translation>
    </message>
    <message>
        <source>invalid IP address for this network mask</source>
        <translation>Endereço IP inválido para esta máscara de rede</translation>
    </message>
    <message>
        <source>the gateway must be in the same network as the IP address</source>
        <translation>O gateway precisa estar na mesma rede do endereço IP</translation>
    </message>
    <message>
        <source>the IP address %1 is already used by another card (%2)</source>
        <translation>O endereço IP %1 já é usado por outra placa (%2)</translation>
    </message>
    <message>
        <source>the IP address %1 belongs to this computer</source>
        <translation>O endereço IP %1 é deste computador</translation>
    </message>
    <message>
        <source>The card will be outside this computer&apos;s network (%1); its page will only open from that network.</source>
        <translation>A placa ficará fora da rede deste computador (%1); sua página só abrirá a partir dessa rede.</translation>
    </message>
    <message>
        <source>no IPv4 address</source>
        <translation>sem endereço IPv4</translation>
    </message>
    <message>
        <source>the user and the password take neither control characters (NUL, line breaks, escapes) nor bytes that are not UTF-8</source>
        <translation>o usuário e a senha não aceitam caracteres de controle (NUL, quebras de linha, escapes) nem bytes que não sejam UTF-8</translation>
    </message>
    <message>
        <source>addressing</source>
        <translation>endereçamento</translation>
    </message>
    <message>
        <source>ip</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>mask</source>
        <translation>máscara</translation>
    </message>
    <message>
        <source>gateway</source>
        <translation>gateway</translation>
    </message>
    <message>
        <source>access</source>
        <translation>acesso</translation>
    </message>
    <message>
        <source>user</source>
        <translation>usuário</translation>
    </message>
</context>
<context>
    <name>SitePlan</name>
    <message>
        <source>card %1 is already planned on line %2</source>
        <translation>placa %1 já está no planejamento na linha %2</translation>
    </message>
    <message>
        <source>card %1: %2</source>
        <translation>placa %1: %2</translation>
    </message>
</context>
</TS>
