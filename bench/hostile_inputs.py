#!/usr/bin/env python3
"""Hostile inputs that are small on disk and large inside, and what curvalon-cli spends on them.

    bench/hostile_inputs.py CLI [FOLDER] [case ...]

Writes each case into FOLDER (default: a temporary folder) and runs CLI on it under
`ulimit -v 2000000` and /usr/bin/time -v; prints the file size, exit status, peak memory, wall
time and the first message. Cases: the .xlsx workbooks whose XML holds millions of tiny
elements, text nodes or strings, and a settings file of hundreds of thousands of sections.
"""
import os, re, subprocess, sys, tempfile, zipfile

MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PKG = 'http://schemas.openxmlformats.org/package/2006/relationships'


def workbook(path, sheet_xml, sst_xml=None, workbook_xml=None):
    parts = {
        '[Content_Types].xml':
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/></Types>',
        '_rels/.rels':
            f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        'xl/workbook.xml': workbook_xml or
            f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="data" sheetId="1" r:id="rId1"/></sheets></workbook>',
        'xl/_rels/workbook.xml.rels':
            f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        'xl/worksheets/sheet1.xml': sheet_xml,
    }
    if sst_xml is not None:
        parts['xl/sharedStrings.xml'] = sst_xml
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, text in parts.items():
            z.writestr(name, text)


def sheet(body):
    return f'<worksheet xmlns="{MAIN}"><sheetData>{body}</sheetData></worksheet>'


# Six rows of y, x that a fit can use.
DATA = ''.join(f'<row r="{r}"><c r="A{r}"><v>{2 * r + 1 + r % 2 / 10}</v></c><c r="B{r}"><v>{r}</v></c></row>' for r in range(1, 7))
N = 5_000_000

CASES = {
    # 5 million empty cell elements in one row: the row runs past the last column.
    'xlsx-c-one-row': lambda p: workbook(p, sheet('<row r="1">' + '<c/>' * N + '</row>')),
    # 5 million empty cell elements, 100 to a row: a used range of 50000 x 100 empty cells.
    'xlsx-c-rows': lambda p: workbook(p, sheet(('<row>' + '<c/>' * 100 + '</row>') * (N // 100))),
    # 20 million unknown elements among real cells.
    'xlsx-x': lambda p: workbook(p, sheet(DATA + '<x/>' * (4 * N))),
    # 5 million empty shared strings; the sheet uses two of them.
    'xlsx-sst': lambda p: workbook(p, sheet(DATA + '<row r="7"><c r="A7" t="s"><v>0</v></c><c r="B7" t="s"><v>4999999</v></c></row>'),
                                   f'<sst xmlns="{MAIN}">' + '<si><t/></si>' * N + '</sst>'),
    # 20 million text nodes between tiny elements inside one cell value.
    'xlsx-text': lambda p: workbook(p, sheet(DATA + '<row r="8"><c r="A8"><v>' + 'a<b/>' * (4 * N) + '</v></c></row>')),
    # 2 million distinct element names.
    'xlsx-names': lambda p: workbook(p, sheet(DATA + ''.join(f'<n{i}/>' for i in range(2_000_000)))),
    # Elements nested 10 million deep.
    'xlsx-deep': lambda p: workbook(p, sheet(DATA + '<x>' * (10 * 1_000_000) + '</x>' * (10 * 1_000_000))),
    # A million sheet entries.
    'xlsx-sheets': lambda p: workbook(p, sheet(DATA), workbook_xml=f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>' +
                                      '<sheet name="s" sheetId="1" r:id="rId1"/>' * 1_000_000 + '</sheets></workbook>'),
    # One shared string of 100 kB used by 100000 cells (10 GB of cell texts).
    'xlsx-shared-use': lambda p: workbook(p, sheet(''.join(f'<row r="{r}"><c r="A{r}" t="s"><v>0</v></c></row>' for r in range(1, 100_001))),
                                          f'<sst xmlns="{MAIN}"><si><t>' + 'z' * 100_000 + '</t></si></sst>'),
}


def settings(path, example):
    """The example settings file with 300000 sections before its own and 10000 mask keys."""
    text = open(example, encoding='utf-8').read()
    head, _, rest = text.partition('\n\n')
    junk = ''.join(f'[Junk section {i}]\nkey=value {i}\n' for i in range(300_000))
    ids = [' '.join(str(10 * k + j) for j in range(10)) for k in range(10_000)]
    mask = '[Data Mask]\nNumber of masked data=100000\n' + ''.join(f'Data ID {k + 1}={ids[k]}\n' for k in range(10_000))
    rest = re.sub(r'\[Data Mask\]\nNumber of masked data=0\n', mask, rest)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(head + '\n\n' + junk + '\n' + rest)
    csv = os.path.join(os.path.dirname(example), 'growth.csv')
    os.symlink(os.path.abspath(csv), os.path.join(os.path.dirname(path), 'growth.csv')) if not os.path.exists(
        os.path.join(os.path.dirname(path), 'growth.csv')) else None


def run(cli, args):
    cmd = 'ulimit -v 2000000; exec /usr/bin/time -v ' + ' '.join(f"'{a}'" for a in [cli] + args)
    try:
        r = subprocess.run(['bash', '-c', cmd], capture_output=True, text=True, timeout=600)
    except subprocess.TimeoutExpired:
        return None, None, None, 'timeout 600 s'
    rss = re.search(r'Maximum resident set size \(kbytes\): (\d+)', r.stderr)
    wall = re.search(r'Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)', r.stderr)
    secs = sum(float(x) * 60 ** i for i, x in enumerate(reversed(wall.group(1).split(':')))) if wall else None
    status = re.search(r'Exit status: (\d+)', r.stderr)
    msg = next((l for l in r.stderr.splitlines() if l.startswith('message:') or 'terminate' in l or 'bad_alloc' in l), '')
    if 'Command terminated by signal' in r.stderr:
        msg = re.search(r'Command terminated by signal \d+', r.stderr).group(0) + ' ' + msg
    return int(status.group(1)) if status else None, int(rss.group(1)) // 1024 if rss else None, secs, msg


def main():
    cli = os.path.abspath(sys.argv[1])
    folder = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix='hostile-')
    names = sys.argv[3:] or list(CASES) + ['settings']
    os.makedirs(folder, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    print(f'{"case":18} {"file":>9} {"exit":>4} {"peak MB":>8} {"time s":>7}  first message')
    for name in names:
        if name == 'settings':
            path = os.path.join(folder, 'hostile.crft')
            if not os.path.exists(path):
                settings(path, os.path.join(here, '..', 'examples', 'logistic', 'growth.crft'))
            args = ['run', path]
        else:
            path = os.path.join(folder, name + '.xlsx')
            if not os.path.exists(path):
                CASES[name](path)
            args = ['fit', path]
        status, mb, secs, msg = run(cli, args)
        size = os.path.getsize(path)
        size_text = f'{size / 1024:.0f} KB' if size < 1 << 20 else f'{size / (1 << 20):.1f} MB'
        print(f'{name:18} {size_text:>9} {status!s:>4} {mb!s:>8} {secs if secs is None else round(secs, 2)!s:>7}  {msg[:110]}',
              flush=True)


if __name__ == '__main__':
    main()
