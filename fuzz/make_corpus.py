#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/<target>/ from the test
fixtures and a few hand-made files. Run again after a format changes."""
import os, shutil, struct

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, '..', 'tests', 'data')
out = os.path.join(here, 'corpus')


def put(target, name, content):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(content if isinstance(content, bytes) else content.encode('utf-8'))


def copy(target, src):
    put(target, os.path.basename(src), open(src, 'rb').read())


# Formula: nx, nc, observations, flags, one value index per X (X0..Xnx) per observation and per
# coefficient, then the text.
def formula(nx, nc, nobs, flags, values, text):
    return bytes([nx, nc, nobs - 1, flags]) + bytes(values) + text.encode()

put('fuzz_formula', 'logistic', formula(1, 3, 3, 0, [0, 1, 0, 4, 0, 5, 4, 3, 1], 'c0/(1+exp(c1-c2*x1))'))
put('fuzz_formula', 'minmax', formula(2, 1, 2, 0, [0, 3, 4, 0, 0, 6, 1], 'MIN(X1,X2,C0)*MAX(X2,-X1)'))
put('fuzz_formula', 'power', formula(2, 1, 2, 0, [0, 6, 3, 0, 0, 2, 4], '2^X1/X2^-C0+ln(x2)'))
put('fuzz_formula', 'condition', formula(2, 0, 1, 1, [0, 1, 2], 'X1GT0ANDX2LT5ORX0EQ"a"'))
put('fuzz_formula', 'trig', formula(1, 1, 2, 0, [0, 3, 0, 0, 1], 'ROUND(SINH(X1)/COSH(C0))+ARCTANH(X1/10)'))

# Derivatives: flags (bit 0: the second derivatives too), then the regression equation.
put('fuzz_derive', 'logistic', b'\x01c0/(1+exp(c1-c2*x1))')
put('fuzz_derive', 'minmax', b'\x00MIN(X1,C1,C0*X1)*MAX(C1^2,-X1)+ABS(C2)')
put('fuzz_derive', 'power', b'\x01C0^X1/X1^-C1+LN(C1*X1)^C2')
put('fuzz_derive', 'trig', b'\x01ARCSIN(C0*X1)+SEC(C1)*COTH(C2*X1)-ARCSECH(C0/10)')
put('fuzz_derive', 'nested_exp', b'\x00' + b'EXP(' * 60 + b'C0*X1' + b')' * 60)
put('fuzz_derive', 'nested_sin', b'\x00' + b'SIN(' * 200 + b'C0*X1+C1' + b')' * 200)

# CSV: answers, columns, rows, formulas (bit 7: a condition line comes first), then the file.
for name in ('small.csv', 'items_utf8.csv', 'items_cp932.csv', 'items_bom.csv'):
    put('fuzz_csv', name, bytes([1, 0x04, 0x10, 0]) + open(os.path.join(data, 'data', name), 'rb').read())
put('fuzz_csv', 'condition.csv', bytes([0, 0x44, 0x10, 0x82]) + b'X2GT1\nno,y,x\n1,2,3\n2,4,5\n3,,x\n')
put('fuzz_csv', 'values.csv', bytes([0, 0x04, 0x31, 0x41]) + open(os.path.join(data, 'sources', 'values.csv'), 'rb').read())

# SDF, laid out as the time-series tests lay it out.
def sdf(version, nch, nch2, ns, iteration, bursts, comment=b'seed', ext=b''):
    s = bytearray(b' ' * 256)
    magic = b'Standard Burst-Interval Data Format Ver.' + str(version).encode()
    s[0:len(magic)] = magic
    s[50:50 + len(comment)] = comment
    struct.pack_into('<hhii', s, 210, nch, nch2, ns, 100)
    p = 222
    if version > 1:
        s[p] = 1; p += 1
    struct.pack_into('<hi', s, p, iteration, 10); p += 6
    if version > 1:
        s[p] = 2; p += 1
    struct.pack_into('<d', s, p, 45366.5)
    chs = nch + nch2
    nrec = 1 + (chs + 7) // 8
    s.extend(b' ' * (nrec * 256 - len(s)))
    for i in range(chs):
        r = 256 + 32 * i
        s[r:r + 16] = (b'ch%d' % i).ljust(16)
        s[r + 16:r + 24] = b'V'.ljust(8)
        struct.pack_into('<ff', s, r + 24, 0.5, 1.0)
    values = ns * nch + nch2
    block = (values * 2 + 255) // 256 * 256 if version < 4 else values * 2
    for k, b in enumerate(bursts):
        at = nrec * 256 + k * block
        raw = struct.pack('<%dh' % values, *b)
        if len(s) < at + block:
            s.extend(b'\0' * (at + block - len(s)))
        s[at:at + len(raw)] = raw
    if version == 4:
        if ext:
            struct.pack_into('<q', s, 238, len(s))
            s += struct.pack('<H', len(ext)) + ext
        else:
            struct.pack_into('<q', s, 238, 0)
    return bytes(s)

put('fuzz_sdf', 'v4_two_bursts.sdf', sdf(4, 2, 0, 3, 2, [[1, 2, 3, 4, 5, 6], [7, -32768, 9, 10, 11, 12]]))
put('fuzz_sdf', 'v4_burst_channels.sdf', sdf(4, 1, 2, 2, 1, [[5, 6, 7, 8]], ext=b'a longer comment'))
put('fuzz_sdf', 'v3.sdf', sdf(3, 2, 0, 3, 2, [[1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 32767]]))
put('fuzz_sdf', 'v1.sdf', sdf(1, 1, 0, 4, 1, [[1, 2, 3, 4]]))

put('fuzz_tsd', 'two_bursts.tsd',
    'Time Series Data Text Format Ver.2\r\n\'Tank test\'\r\n2024/03/15 12:00:00\r\n100 msec\r\n2\r\n1 min\r\n'
    '2,0\r\n3\r\n0.01,0.5\r\n0,10\r\n\'Level\',Temp\r\n\'m\',℃\r\nNo.1\r\n1.0,10\r\n1.5,=\r\n-2,11\r\n'
    'No.2\r\n0.25,,\r\n3\r\n0.004,12.25\r\n')
put('fuzz_tsd', 'burst_channels.tsd',
    'Time Series Data Text Format Ver.2\nfirst line\nsecond line\n2024/01/01 00:00:00\n1 sec\n1\n0 sec\n1,2\n2\n'
    '1,0.1,1\n0,0,0\nx,b1,b2\nu,v1,v2\nNo.1\n5\n6\n0.3,4\n')
put('fuzz_tsd', 'v1.tsd',
    'Time Series Data Text Format Ver.1\nc\n2024/01/01 00:00:00\n1 sec\n1\n10 sec\n1,0\n4\n0.01\n0\nx\nu\n'
    'No.1\n0.01\n0.02\n0.03\n0.04\n')

for name in ('values.xlsx', 'kinds.xlsx'):
    copy('fuzz_xlsx', os.path.join(data, 'sources', name))


# Workbooks a few kilobytes zipped that hold a million tiny elements: unknown ones among the
# cells, empty cells, empty shared strings, nested elements.
def swollen(parts):
    import io, zipfile
    src = zipfile.ZipFile(os.path.join(data, 'sources', 'values.xlsx'))
    entries = {n: src.read(n).decode('utf-8') for n in src.namelist()}
    for name, change in parts.items():
        entries[name] = change(entries[name])
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for n, text in entries.items():
            z.writestr(zipfile.ZipInfo(n, date_time=(2024, 1, 1, 0, 0, 0)), text, zipfile.ZIP_DEFLATED, 9)
    return buf.getvalue()


def before_last_tag(xml, extra):
    at = xml.rfind('</sheetData>') if '</sheetData>' in xml else xml.rfind('</')
    return xml[:at] + extra + xml[at:]


sheet, sst = 'xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml'
put('fuzz_xlsx', 'swollen-unknown.xlsx', swollen({sheet: lambda x: before_last_tag(x, '<x/>' * 1000000)}))
put('fuzz_xlsx', 'swollen-rows.xlsx', swollen({sheet: lambda x: before_last_tag(x, ('<row>' + '<c/>' * 100 + '</row>') * 10000)}))
put('fuzz_xlsx', 'swollen-strings.xlsx', swollen({sst: lambda x: x.replace('</sst>', '<si><t/></si>' * 500000 + '</sst>')}))
put('fuzz_xlsx', 'swollen-nested.xlsx', swollen({sheet: lambda x: before_last_tag(x, '<x>' * 300000 + '</x>' * 300000)}))
for name in ('values.xls', 'kinds.xls'):
    copy('fuzz_xls', os.path.join(data, 'sources', name))

put('fuzz_ini', 'program.ini',
    '[Main Form]\r\nWidth=1000\r\nHeight=700\r\n\r\n[File]\r\nDataFile=/data/a.csv\r\nFileCount=2\r\n'
    'File0=/data/a.csv\r\nFile1=/data/b.csv\r\n\r\n[Model]\r\nidEq=3\r\nNC=2\r\n\r\n[Conditions]\r\n'
    'Initial Value0=1.5\r\nInitial Value1=2\r\nMax Iteration=\r\n')
put('fuzz_ini', 'plain.ini', '; comment\nbefore=section\n[ A ]\n key = value \nnoequals\n[a]\nkey=second\n[B]\nn=-12\nf=1e308\n')

put('fuzz_equation', 'Equation.txt',
    'Registrated equations for Curvalon Ver.1\ny = C0*EXP(-C1*X1)\tdecay\tEXP(-C1*X1)\t-C0*X1*EXP(-C1*X1)\n'
    'y = C0+C1*X1\tline\t1\tX1\n')
put('fuzz_equation', 'comma.txt', 'y = C0*X1^C1,power,,\ny = C0/(1+EXP(C1-C2*X1)),"logistic, 3",a,b,c\n')

put('fuzz_levels', 'two.lsv', 'X1,X2\n1,10\n2.5,20\n4,\n')
put('fuzz_levels', 'quoted.lsv', 'X1\n"1"\n\n3\r\n')

# Settings files; data.csv lies beside them in the target's scratch folder.
head = '[Curvalon parameter file (rft file)]\nVersion=1.0\n[Data]\nFilename=data.csv\n'
put('fuzz_settings', 'minimal.crft', head)
put('fuzz_settings', 'full.crft', head +
    '[Datum Table]\nFixed Columns=1\nFixed Rows=1\n[Definition of Variables]\nVmax=1\nV1=X3*2\nRef1=double\n'
    '[Objective]\nItem No=1\nFunction=LN(Y)\n[Weight]\nFunction=1/Y\n'
    '[Conditions]\nSkip=1\nStep=1\nLast=-1\nSet discriminant=1\nDiscriminant expression=X2GT1\nAlammx=2500\n'
    'Imax=100\nDerivation calculation=0\ndX=0.00001\n'
    '[Index]\nChecked=1\nItem No=4\nNumerical treatment=0\nFormula=\nDecimal=2\n'
    '[Explanatory]\nNumber of variables=1\nItem No of X1=2\nFunction of X1=x\n'
    '[Data Mask]\nNumber of masked data=2\nData ID 1=1 3\n'
    '[Equation]\nid=1\nDegree of equation=2\nNumber of initial variables=3\n'
    '[Memo]\nFont Name=Noto Sans CJK JP\nFont Size=10\nNumber of lines=2\nLine 1=first\nLine 2=second\n')
