<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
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
        <source>cannot use the network interface: %1</source>
        <translation>Não foi possível abrir a interface de rede: %1</translation>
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
</context>
</TS>
