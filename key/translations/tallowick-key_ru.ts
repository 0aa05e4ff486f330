<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>KeyTexts</name>
    <message>
        <source>Cannot read &quot;%1&quot;: %2.</source>
        <translation>Не удаётся прочитать «%1»: %2.</translation>
    </message>
    <message>
        <source>Cannot read &quot;%1&quot;: it is not a regular file.</source>
        <translation>Не удаётся прочитать «%1»: это не обычный файл.</translation>
    </message>
    <message>
        <source>Line %1 has no source before &quot; -&gt; &quot;.</source>
        <translation>В строке %1 нет исходного файла перед « -&gt; ».</translation>
    </message>
    <message>
        <source>Line %1 is empty.</source>
        <translation>Строка %1 пуста.</translation>
    </message>
    <message>
        <source>Line %1 does not end in a copy in the folder of the others (&quot;%2&quot;, four digits, &quot;.%3&quot;).</source>
        <translation>Строка %1 не оканчивается копией в каталоге остальных («%2», четыре цифры, «.%3»).</translation>
    </message>
    <message>
        <source>The key is empty: it holds no rows.</source>
        <translation>Ключ пуст: в нём нет ни одной строки.</translation>
    </message>
    <message>
        <source>This is not a key: line %1 holds binary data (a NUL byte).</source>
        <translation>Это не ключ: строка %1 содержит двоичные данные (нулевой байт).</translation>
    </message>
    <message>
        <source>This is not a key: no line holds &quot; -&gt; &quot; between a source and its copy.</source>
        <translation>Это не ключ: ни в одной строке нет « -&gt; » между исходным файлом и его копией.</translation>
    </message>
    <message>
        <source>This is not a key: line %1 does not end in the name of a copy (four digits, a dot and an extension).</source>
        <translation>Это не ключ: строка %1 не оканчивается именем копии (четыре цифры, точка и расширение).</translation>
    </message>
    <message>
        <source>This is not a key: line %1 does not hold &quot; -&gt; &quot; before the name of its copy.</source>
        <translation>Это не ключ: в строке %1 нет « -&gt; » перед именем копии.</translation>
    </message>
    <message>
        <source>Line %1 can be split in more than one way: the copy&apos;s folder may be &quot;%2&quot; or &quot;%3&quot;.</source>
        <translation>Строку %1 можно разделить по-разному: каталог копии — «%2» или «%3».</translation>
    </message>
    <message>
        <source>Lines %1 and %2 name the same copy &quot;%3&quot;.</source>
        <translation>Строки %1 и %2 называют одну и ту же копию «%3».</translation>
    </message>
    <message>
        <source>Try &quot;tallowick-key --help&quot;.</source>
        <translation>Справка: «tallowick-key --help».</translation>
    </message>
    <message>
        <source>Unknown option &quot;%1&quot;.</source>
        <translation>Неизвестный параметр «%1».</translation>
    </message>
    <message>
        <source>The option &quot;%1&quot; needs a value.</source>
        <translation>Параметру «%1» нужно значение.</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Использование: %1</translation>
    </message>
    <message>
        <source>The output &quot;%1&quot; is the key itself; it is never replaced.</source>
        <translation>Вывод «%1» — это сам ключ; он никогда не заменяется.</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>символьная ссылка</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>именованный канал</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>каталог</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>сокет</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>устройство</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>не файл</translation>
    </message>
    <message>
        <source>%1: missing</source>
        <translation>%1: отсутствует</translation>
    </message>
    <message>
        <source>%1: not a regular file (%2); not read</source>
        <translation>%1: не обычный файл (%2); не прочитан</translation>
    </message>
    <message>
        <source>%1: different from its source &quot;%2&quot;</source>
        <translation>%1: отличается от исходного файла «%2»</translation>
    </message>
    <message>
        <source>%1: holds the source of line %2, &quot;%3&quot;, not its own &quot;%4&quot;</source>
        <translation>%1: содержит исходный файл строки %2, «%3», а не свой «%4»</translation>
    </message>
    <message>
        <source>%1: the source &quot;%2&quot; is gone</source>
        <translation>%1: исходного файла «%2» больше нет</translation>
    </message>
    <message>
        <source>%1: the source &quot;%2&quot; is not a regular file (%3)</source>
        <translation>%1: исходный файл «%2» не обычный файл (%3)</translation>
    </message>
    <message>
        <source>%1: the source &quot;%2&quot; is unreadable: %3</source>
        <translation>%1: исходный файл «%2» не читается: %3</translation>
    </message>
    <message>
        <source>%1: unreadable: %2</source>
        <translation>%1: не читается: %2</translation>
    </message>
    <message>
        <source>%1 of %2 rows, %3 read</source>
        <translation>строк: %1 из %2, прочитано %3</translation>
    </message>
    <message>
        <source>%1: not named by the key (not counted)</source>
        <translation>%1: нет в ключе (не учитывается)</translation>
    </message>
    <message>
        <source>%1 rows: %2 exact, %3 failed</source>
        <translation>строк: %1, точных: %2, с ошибками: %3</translation>
    </message>
    <message>
        <source>%1:%2: no name of a copy</source>
        <translation>%1:%2: нет имени копии</translation>
    </message>
    <message>
        <source>%1:%2: &quot;%3&quot; names no copy of the key</source>
        <translation>%1:%2: «%3» не называет ни одной копии ключа</translation>
    </message>
    <message>
        <source>No command given.</source>
        <translation>Не задана команда.</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;.</source>
        <translation>Неизвестная команда «%1».</translation>
    </message>
    <message>
        <source>Out of memory.</source>
        <translation>Недостаточно памяти.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2.</source>
        <translation>Не удаётся записать «%1»: %2.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: it is not a regular file.</source>
        <translation>Не удаётся записать «%1»: это не обычный файл.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists; add --force to replace it.</source>
        <translation>«%1» уже существует; чтобы заменить его, добавьте --force.</translation>
    </message>
    <message>
        <source>The table cannot be read: the quoted field of line %1 is never closed.</source>
        <translation>Таблицу не прочитать: поле в кавычках в строке %1 не закрыто.</translation>
    </message>
    <message>
        <source>The table is empty.</source>
        <translation>Таблица пуста.</translation>
    </message>
    <message>
        <source>The table has no column &quot;%1&quot;: its header is %2 and it has %3 columns.</source>
        <translation>В таблице нет столбца «%1»: её заголовок — %2, столбцов: %3.</translation>
    </message>
    <message>
        <source>No column of the table holds names of the key&apos;s copies; choose the column with --column.</source>
        <translation>Ни в одном столбце таблицы нет имён копий из ключа; укажите столбец с помощью --column.</translation>
    </message>
    <message>
        <source>Columns %1 (&quot;%2&quot;) and %3 (&quot;%4&quot;) both hold %5 names of copies; choose one with --column.</source>
        <translation>Столбцы %1 («%2») и %3 («%4») содержат поровну имён копий (%5); выберите один с помощью --column.</translation>
    </message>
    <message>
        <source>Columns %1 (&quot;%2&quot;) and %3 (&quot;%4&quot;) both hold numbers of copies; choose one with --column.</source>
        <translation>Столбцы %1 («%2») и %3 («%4») оба содержат номера копий; выберите один с помощью --column.</translation>
    </message>
    <message>
        <source>%1: the key itself lies among the copies; anyone given the folder can unblind it</source>
        <translation>%1: сам ключ лежит среди копий; любой, кому дадут каталог, сможет снять ослепление</translation>
    </message>
    <message>
        <source>%1: holds a copy of the key; anyone given the folder can unblind it</source>
        <translation>%1: содержит копию ключа; любой, кому дадут каталог, сможет снять ослепление</translation>
    </message>
    <message>
        <source>%1 rows: %2 exact, %3 failed; the key is among the copies</source>
        <translation>строк: %1, точных: %2, с ошибками: %3; ключ лежит среди копий</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: it is another user&apos;s link in a shared folder; nothing was written.</source>
        <translation>Не удаётся записать «%1»: это ссылка другого пользователя в общем каталоге; ничего не записано.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: it is another user&apos;s file in a shared folder, who could change it afterwards; nothing was written.</source>
        <translation>Не удаётся записать «%1»: это файл другого пользователя в общем каталоге, который мог бы изменить его после записи; ничего не записано.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: an earlier write of it was cut short and its old content is kept in &quot;%2&quot;; move that copy away and try again.</source>
        <translation>Не удаётся записать «%1»: прежняя запись в него была прервана, и его прежнее содержимое хранится в «%2»; перенесите эту копию в другое место и повторите.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: it must be written in place, and its old content cannot be read to keep a copy first.</source>
        <translation>Не удаётся записать «%1»: его нужно записать на месте, а прежнее содержимое нельзя прочитать, чтобы сначала сохранить копию.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2; its old content could not be put back and is kept in &quot;%3&quot;.</source>
        <translation>Не удаётся записать «%1»: %2; прежнее содержимое не удалось вернуть, оно хранится в «%3».</translation>
    </message>
    <message>
        <source>%1: a save of this key was cut short; its earlier content is kept in &quot;%2&quot;</source>
        <translation>%1: сохранение этого ключа было прервано; его прежнее содержимое хранится в «%2»</translation>
    </message>
    <message>
        <source>This is not a key: &quot;%1&quot; holds %2 bytes, more than a key of 10,000 rows of the longest paths (%3 bytes); it was not read.</source>
        <translation>Это не ключ: «%1» содержит %2 байт, больше, чем ключ из 10 000 строк с самыми длинными путями (%3 байт); файл не прочитан.</translation>
    </message>
    <message>
        <source>Cannot read the standard input: %1.</source>
        <translation>Не удаётся прочитать стандартный ввод: %1.</translation>
    </message>
    <message>
        <source>(standard input)</source>
        <translation>(стандартный ввод)</translation>
    </message>
    <message>
        <source>column %1 (&quot;%2&quot;) names %3 copies of the key, more than the %4 the given --column names; is it the column of copy names?</source>
        <translation>столбец %1 («%2») называет копий ключа: %3, больше, чем %4 в столбце, заданном --column; не он ли столбец имён копий?</translation>
    </message>
    <message>
        <source>%1: not in the table</source>
        <translation>%1: нет в таблице</translation>
    </message>
    <message>
        <source>Copies of the key not in the table: %1 of %2.</source>
        <translation>Копий ключа, которых нет в таблице: %1 из %2.</translation>
    </message>
    <message>
        <source>The table cannot be read: it starts as UTF-16 text but is not UTF-16 throughout.</source>
        <translation>Таблицу нельзя прочитать: она начинается как текст UTF-16, но дальше это не UTF-16.</translation>
    </message>
    <message>
        <source>The workbook has no sheet &quot;%1&quot;; its sheets are %2.</source>
        <translation>В книге нет листа «%1»; её листы: %2.</translation>
    </message>
    <message>
        <source>The workbook cannot be read: it holds no content.xml.</source>
        <translation>Книгу нельзя прочитать: в ней нет content.xml.</translation>
    </message>
    <message>
        <source>The workbook cannot be read: %1.</source>
        <translation>Книгу нельзя прочитать: %1.</translation>
    </message>
    <message>
        <source>--sheet names a sheet of a workbook (.xlsx, .ods); the table is text.</source>
        <translation>--sheet называет лист книги (.xlsx, .ods), а таблица — текст.</translation>
    </message>
    <message>
        <source>The table is a ZIP archive but no workbook that can be read (.xlsx, .ods).</source>
        <translation>Таблица — архив ZIP, но не книга, которую можно прочитать (.xlsx, .ods).</translation>
    </message>
    <message>
        <source>Cannot make the workbook: %1.</source>
        <translation>Не удаётся создать книгу: %1.</translation>
    </message>
    <message>
        <source>This workbook keeps its text inside each cell, a form that cannot be read here: open it in a spreadsheet program and save it again as .xlsx or .ods, or save the sheet as CSV.</source>
        <translation>Эта книга хранит текст внутри каждой ячейки, а такой вид здесь прочитать нельзя: откройте её в программе электронных таблиц и сохраните снова как .xlsx или .ods либо сохраните лист как CSV.</translation>
    </message>
    <message>
        <source>inode number</source>
        <translation>номер inode</translation>
    </message>
    <message>
        <source>change time</source>
        <translation>время изменения метаданных</translation>
    </message>
    <message>
        <source>modification time</source>
        <translation>время изменения</translation>
    </message>
    <message>
        <source>birth time</source>
        <translation>время создания</translation>
    </message>
    <message>
        <source>the folder&apos;s listing order</source>
        <translation>порядок в списке каталога</translation>
    </message>
    <message>
        <source>size</source>
        <translation>размер</translation>
    </message>
    <message>
        <source>%1: sorting the copies by it, from the highest, gives the key&apos;s order back (rho %2 over %3 copies)</source>
        <translation>%1: копии, упорядоченные по убыванию этого признака, восстанавливают порядок ключа (rho %2 по %3 копиям)</translation>
    </message>
    <message>
        <source>%1: sorting the copies by it gives the key&apos;s order back (rho %2 over %3 copies)</source>
        <translation>%1: копии, упорядоченные по этому признаку, восстанавливают порядок ключа (rho %2 по %3 копиям)</translation>
    </message>
    <message>
        <source>%1: sorting the copies by it, from the highest, gives the order of the sources&apos; names back (rho %2 over %3 copies)</source>
        <translation>%1: копии, упорядоченные по убыванию этого признака, восстанавливают порядок имён исходных файлов (rho %2 по %3 копиям)</translation>
    </message>
    <message>
        <source>%1: sorting the copies by it gives the order of the sources&apos; names back (rho %2 over %3 copies)</source>
        <translation>%1: копии, упорядоченные по этому признаку, восстанавливают порядок имён исходных файлов (rho %2 по %3 копиям)</translation>
    </message>
    <message>
        <source>%1: sorting the copies by it, from the highest, gives the order of the sources&apos; modification times back (rho %2 over %3 copies)</source>
        <translation>%1: копии, упорядоченные по убыванию этого признака, восстанавливают порядок времён изменения исходных файлов (rho %2 по %3 копиям)</translation>
    </message>
    <message>
        <source>%1: sorting the copies by it gives the order of the sources&apos; modification times back (rho %2 over %3 copies)</source>
        <translation>%1: копии, упорядоченные по этому признаку, восстанавливают порядок времён изменения исходных файлов (rho %2 по %3 копиям)</translation>
    </message>
    <message>
        <source>%1 of %2 holds its source&apos;s name</source>
        <translation>Поле %1 копии %2 содержит имя её исходного файла</translation>
    </message>
    <message>
        <source>%1 of %2 holds the name of its source&apos;s folder</source>
        <translation>Поле %1 копии %2 содержит имя каталога её исходного файла</translation>
    </message>
    <message>
        <source>%1: missing; not audited</source>
        <translation>%1: отсутствует; не проверена</translation>
    </message>
    <message>
        <source>%1: not a regular file; not read</source>
        <translation>%1: не обычный файл; не прочитан</translation>
    </message>
    <message>
        <source>%1: its metadata cannot be read; not audited</source>
        <translation>%1: её метаданные не читаются; не проверена</translation>
    </message>
    <message>
        <source>%1 copies; nothing found that gives the blind away</source>
        <translation>копий: %1; ничего, что раскрывает слепую выборку, не найдено</translation>
    </message>
    <message>
        <source>%1 copies; findings that give the blind away: %2</source>
        <translation>копий: %1; найдено признаков, раскрывающих слепую выборку: %2</translation>
    </message>
    <message>
        <source>; %1 copies not audited</source>
        <translation>; не проверено копий: %1</translation>
    </message>
    <message>
        <source>%1: its %2 values sort the copies into the sources&apos; folders (Cramer&apos;s V %3 over %4 copies)</source>
        <translation>%1: его значения (%2) разделяют копии по каталогам исходных файлов (V Крамера %3 по %4 копиям)</translation>
    </message>
    <message>
        <source>%1: its %2 values sort the copies by the prefixes of the sources&apos; names (Cramer&apos;s V %3 over %4 copies)</source>
        <translation>%1: его значения (%2) разделяют копии по началам имён исходных файлов (V Крамера %3 по %4 копиям)</translation>
    </message>
    <message>
        <source>Usage:
  tallowick-key check KEY [--status|--quiet]
  tallowick-key audit KEY [--quiet]
  tallowick-key unblind KEY TABLE [--column NAME|NUMBER] [--sheet NAME] [--missing]
                        [--output FILE [--force]]
  tallowick-key list KEY [--output FILE [--force]]

KEY is a file saved by Tallowick: one line per copy, &quot;source -&gt; copy&quot;.

  check    checks that every copy exists and holds exactly the bytes of its source;
           prints one line for every copy that does not, then a summary. It fails
           too when the key, or a file of its bytes, lies in the copies&apos; folder.
  audit    reads every copy and its metadata and prints one line for every signal
           that could give the blind away (an order or groups of the sources, a
           source&apos;s name in a field), then a summary; --quiet: the findings only.
  unblind  writes the results TABLE (CSV or TSV, or a workbook: .xlsx, .ods) with
           a new column &quot;source&quot; after the column of copy names (--column, else
           the column that matches best). A TABLE of &quot;-&quot; is read from standard
           input. A header that already holds &quot;source&quot; gets &quot;source_2&quot;. The
           copies no row names are counted on standard error. A workbook&apos;s sheet
           comes out as CSV of its values: formulas (their last results stay) and
           formatting are not carried over.
  list     writes the key as a CSV table: number, copy, source.

  --status              check: print nothing; the exit status alone tells
  --quiet               check: print the failed rows alone, no summary; audit:
                        the findings alone
  --column NAME|NUMBER  the column of copy names: its header or its number (from 1)
  --sheet NAME          unblind: the workbook&apos;s sheet to read (else the first)
  --missing             unblind: list the copies no row of the table names
  --output FILE         write to FILE instead of standard output; a FILE ending
                        in .xlsx gets a workbook of the values
  --force               replace FILE when it exists
  --help                show this help

Exit status: 0 all good, 1 some rows failed or did not match or the key is among
the copies or the audit found something, 2 unusable input.
</source>
        <translation>Использование:
  tallowick-key check КЛЮЧ [--status|--quiet]
  tallowick-key audit КЛЮЧ [--quiet]
  tallowick-key unblind КЛЮЧ ТАБЛИЦА [--column ИМЯ|НОМЕР] [--sheet ИМЯ] [--missing]
                        [--output ФАЙЛ [--force]]
  tallowick-key list КЛЮЧ [--output ФАЙЛ [--force]]

КЛЮЧ — файл, сохранённый Tallowick: по строке на копию, «исходный -&gt; копия».

  check    проверяет, что каждая копия есть и содержит в точности байты исходного
           файла; выводит по строке на каждую копию, где это не так, и итог. Проверка
           не проходит и тогда, когда ключ или файл с его байтами лежит в каталоге копий.
  audit    читает каждую копию и её метаданные и выводит по строке на каждый признак,
           который может раскрыть слепую выборку (порядок или группы исходных файлов,
           имя исходного файла в поле), и итог; --quiet: только найденное.
  unblind  выводит ТАБЛИЦУ результатов (CSV или TSV либо книгу: .xlsx, .ods) с новым
           столбцом «source» после столбца имён копий (--column, иначе столбец с
           наибольшим числом совпадений). ТАБЛИЦА «-» читается со стандартного ввода.
           Если в заголовке уже есть «source», новый столбец называется «source_2».
           Копии, которых не называет ни одна строка, подсчитываются в стандартном
           потоке ошибок. Лист книги выводится как CSV его значений: формулы (остаются
           их последние результаты) и оформление не переносятся.
  list     выводит ключ таблицей CSV: number, copy, source.

  --status            check: ничего не выводить; итог — только код возврата
  --quiet             check: выводить только ошибочные строки, без итога; audit:
                      только найденное
  --column ИМЯ|НОМЕР  столбец имён копий: его заголовок или номер (с 1)
  --sheet ИМЯ         unblind: лист книги, который читать (иначе первый)
  --missing           unblind: перечислить копии, которых не называет ни одна строка
  --output ФАЙЛ       записать в ФАЙЛ, а не на стандартный вывод; ФАЙЛ с именем
                      на .xlsx получает книгу из значений
  --force             заменить ФАЙЛ, если он существует
  --help              показать эту справку

Код возврата: 0 — всё в порядке, 1 — есть ошибочные или несовпавшие строки,
ключ лежит среди копий или проверка что-то нашла, 2 — входные данные непригодны.
</translation>
    </message>
</context>
</TS>
