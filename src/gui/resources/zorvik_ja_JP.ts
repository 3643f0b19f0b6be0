<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Body</name>
    <message>
        <source>Row Images</source>
        <translation>投影画像</translation>
    </message>
    <message>
        <source>Load Setup</source>
        <translation>設定読込</translation>
    </message>
    <message>
        <source>Save Setup</source>
        <translation>設定保存</translation>
    </message>
    <message>
        <source>Auto Save Data</source>
        <translation>データ自動保存</translation>
    </message>
    <message>
        <source>Auto Save Img</source>
        <translation>画像自動保存</translation>
    </message>
    <message>
        <source>Auto Save TIFF</source>
        <translation>TIFF自動保存</translation>
    </message>
    <message>
        <source>Also saves every slice&apos;s calculation region as a 32-bit float TIFF of the raw values (no limits, no offset), named as the data files</source>
        <translation>各スライスの計算領域を生の値のまま（上限・下限・オフセットなし）32ビット浮動小数点TIFFとしても保存します。ファイル名はデータファイルと同じです</translation>
    </message>
    <message>
        <source>Save in Sub Folders</source>
        <translation>サブフォルダに保存</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;When this option is selected but neither &apos;of Energy&apos; nor &apos;of Slice&apos; is selected, it works as if &apos;of Slice&apos; is selected.W&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;このオプションを選択し、「エネルギー別」も「スライス別」も選択しない場合は、「スライス別」を選択したものとして動作します。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>of Energy</source>
        <translation>エネルギー別</translation>
    </message>
    <message>
        <source>of Slice</source>
        <translation>スライス別</translation>
    </message>
    <message>
        <source>Upper Limit</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Lower Limit</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>オフセット</translation>
    </message>
    <message>
        <source>Digits</source>
        <translation>有効桁数</translation>
    </message>
    <message>
        <source>Significant digits of the values in data files (6: as printf &quot;%g&quot;)</source>
        <translation>データファイルに書く値の有効桁数（6: printf の &quot;%g&quot; と同じ）</translation>
    </message>
    <message>
        <source>Fix Color Scale</source>
        <translation>カラースケール固定</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>CT Image</source>
        <translation>CT画像</translation>
    </message>
    <message>
        <source>CT1</source>
        <translation>CT1</translation>
    </message>
    <message>
        <source>CT2</source>
        <translation>CT2</translation>
    </message>
    <message>
        <source>Calc</source>
        <translation>計算</translation>
    </message>
    <message>
        <source>Show Res.</source>
        <translation>結果表示</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>End</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Spent</source>
        <translation>所要</translation>
    </message>
    <message>
        <source>Show Additionl Info for CT XAFS</source>
        <translation>CT-XAFS用の追加情報を表示</translation>
    </message>
    <message>
        <source>More</source>
        <translation>詳細</translation>
    </message>
    <message>
        <source>Send Msg.</source>
        <translation>メッセージ送信</translation>
    </message>
    <message>
        <source>Link 2dOrbisa</source>
        <translation>2dOrbisaに接続</translation>
    </message>
    <message>
        <source>Exec 2DA</source>
        <translation>2DA実行</translation>
    </message>
    <message>
        <source>w 2DA</source>
        <translation>2DA併用</translation>
    </message>
    <message>
        <source>Cont. 2DA</source>
        <translation>2DA連続</translation>
    </message>
    <message>
        <source>Seq. Calc.</source>
        <translation>逐次計算</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Keep on New Sets</source>
        <translation>新規セットでも保持</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>合計</translation>
    </message>
    <message>
        <source>[s]</source>
        <translation>[秒]</translation>
    </message>
    <message>
        <source>Stage</source>
        <translation>段階</translation>
    </message>
    <message>
        <source>Progress Msg.</source>
        <translation>進捗メッセージ</translation>
    </message>
    <message>
        <source>I0 Image</source>
        <translation>I0画像</translation>
    </message>
    <message>
        <source>BG Image</source>
        <translation>BG画像</translation>
    </message>
    <message>
        <source>Raw Image</source>
        <translation>投影画像</translation>
    </message>
    <message>
        <source>Sinogram</source>
        <translation>サイノグラム</translation>
    </message>
    <message>
        <source>CT Reconstructed Image</source>
        <translation>CT再構成画像</translation>
    </message>
    <message>
        <source>CT Images</source>
        <translation>CT画像一覧</translation>
    </message>
    <message>
        <source>3D View</source>
        <translation>3D表示</translation>
    </message>
    <message>
        <source>Sel. I0 File Set</source>
        <translation>I0ファイル群選択</translation>
    </message>
    <message>
        <source>I0 of Raw Image</source>
        <translation>投影画像のI0</translation>
    </message>
    <message>
        <source>I0 of I0 Image</source>
        <translation>I0画像のI0</translation>
    </message>
    <message>
        <source>Measured Raw Image</source>
        <translation>測定投影画像</translation>
    </message>
    <message>
        <source>Check Sinogram</source>
        <translation>サイノグラム確認</translation>
    </message>
    <message>
        <source>CT Reconstruction</source>
        <translation>CT再構成</translation>
    </message>
    <message>
        <source>CT images</source>
        <translation>CT画像</translation>
    </message>
    <message>
        <source>Reconstructed Body View</source>
        <translation>再構成立体表示</translation>
    </message>
    <message>
        <source>CT2 %1</source>
        <translation>CT2 %1</translation>
    </message>
    <message>
        <source>CT Calc2 %1</source>
        <translation>CT計算2 %1</translation>
    </message>
    <message>
        <source>Centre %1</source>
        <translation>中心 %1</translation>
    </message>
    <message>
        <source>XANES Maps</source>
        <translation>XANESマップ</translation>
    </message>
    <message>
        <source>Chemical-state maps of the reconstructed series</source>
        <translation>再構成したシリーズの化学状態マップ</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>オプション</translation>
    </message>
    <message>
        <source>Filter, ring removal, precision, rows to load, TIFF saving and digits</source>
        <translation>フィルタ、リング除去、精度、読込む行、TIFF保存、有効桁数</translation>
    </message>
    <message>
        <source>Ring Removal %1</source>
        <translation>リング除去 %1</translation>
    </message>
    <message>
        <source>Multi. %1</source>
        <translation>複数回 %1</translation>
    </message>
    <message>
        <source>Rows %1 - %2</source>
        <translation>行 %1 - %2</translation>
    </message>
    <message>
        <source>Digits %1</source>
        <translation>有効桁数 %1</translation>
    </message>
</context>
<context>
    <name>CBarUI</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>固定</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
</context>
<context>
    <name>CorScanDialog</name>
    <message>
        <source>Centre Scan</source>
        <translation>回転中心スキャン</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Use Best</source>
        <translation>最良を使用</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>間隔</translation>
    </message>
    <message>
        <source>No slice was computed</source>
        <translation>スライスは計算されませんでした</translation>
    </message>
    <message>
        <source>Best centre: %1</source>
        <translation>最良の中心: %1</translation>
    </message>
</context>
<context>
    <name>CorScanPlot</name>
    <message>
        <source>Click a point to take its centre</source>
        <translation>点をクリックするとその中心を採用します</translation>
    </message>
    <message>
        <source>centre of rotation [pixel]</source>
        <translation>回転中心 [ピクセル]</translation>
    </message>
    <message>
        <source>dark arcs (least is sharpest)</source>
        <translation>暗い弧（最小が最も鮮明）</translation>
    </message>
    <message>
        <source>best centre %1</source>
        <translation>最良の中心 %1</translation>
    </message>
</context>
<context>
    <name>CtCalc</name>
    <message>
        <source>CT Calc</source>
        <translation>CT 計算</translation>
    </message>
    <message>
        <source>Disp R.</source>
        <translation>表示領域</translation>
    </message>
    <message>
        <source>Set To C. Region</source>
        <translation>計算領域に設定</translation>
    </message>
    <message>
        <source>Cacl R.</source>
        <translation>計算領域</translation>
    </message>
    <message>
        <source>Calc</source>
        <translation>計算</translation>
    </message>
    <message>
        <source>At Once</source>
        <translation>一括</translation>
    </message>
    <message>
        <source>Slice No.</source>
        <translation>スライス番号</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>End</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Spent [sec]</source>
        <translation>所要 [秒]</translation>
    </message>
</context>
<context>
    <name>CtDisp</name>
    <message>
        <source>CT display</source>
        <translation>CT表示</translation>
    </message>
    <message>
        <source>Slice %1</source>
        <translation>スライス %1</translation>
    </message>
    <message>
        <source>Slice %1, %2</source>
        <translation>スライス %1, %2</translation>
    </message>
</context>
<context>
    <name>CtView</name>
    <message>
        <source>ctView</source>
        <translation>3D ビュー</translation>
    </message>
    <message>
        <source>Img Size in Pix</source>
        <translation>画像サイズ (ピクセル)</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The size of screen. Firstly, they should be so small as 256 to work quickly. When the settings, like obserbing direction, position of closs-section, and color range, are decided, it should be set larger as 1024 or so to get high resolution results.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;画面の大きさです。最初は素早く動くように 256 程度の小さな値にしてください。観察方向、断面の位置、色の範囲などの設定が決まったら、1024 程度に大きくすると高解像度の結果が得られます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation>画像保存</translation>
    </message>
    <message>
        <source>Add Slice Set</source>
        <translation>スライスセット追加</translation>
    </message>
    <message>
        <source>Link C. Section</source>
        <translation>断面を連動</translation>
    </message>
    <message>
        <source>Supported File Types are : %1
 and also SVG.</source>
        <translation>対応ファイル形式 : %1
 および SVG</translation>
    </message>
    <message>
        <source>256</source>
        <translation>256</translation>
    </message>
    <message>
        <source>Keep Aspect</source>
        <translation>縦横比を保持</translation>
    </message>
    <message>
        <source>Show the picture with its own width to height, not stretched over the panel</source>
        <translation>パネルに引き伸ばさず、画像本来の縦横比で表示します</translation>
    </message>
</context>
<context>
    <name>DispAWLayout</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
</context>
<context>
    <name>I0ofImage</name>
    <message>
        <source>I0 of Image</source>
        <translation>画像のI0</translation>
    </message>
    <message>
        <source>Calc from XAFS file</source>
        <translation>XAFSファイルから計算</translation>
    </message>
    <message>
        <source>Eng. Ptn in Img F. Name :</source>
        <translation>画像ファイル名中のエネルギー形式 :</translation>
    </message>
</context>
<context>
    <name>ImgDisp</name>
    <message>
        <source>Keep Aspect</source>
        <translation>縦横比を保持</translation>
    </message>
</context>
<context>
    <name>ImgDispWCBar</name>
    <message>
        <source>Image Display with Color Bar</source>
        <translation>カラーバー付き画像表示</translation>
    </message>
</context>
<context>
    <name>ImgDispWPV</name>
    <message>
        <source>Image Display with Position and Value</source>
        <translation>位置と値付き画像表示</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Val:</source>
        <translation>値:</translation>
    </message>
    <message>
        <source>Scale Reset</source>
        <translation>表示範囲リセット</translation>
    </message>
</context>
<context>
    <name>MessageLine</name>
    <message>
        <source>Last warning or error; click for the recent ones</source>
        <translation>最後の警告またはエラー（クリックで最近のものを表示）</translation>
    </message>
    <message>
        <source>No warnings so far</source>
        <translation>警告はまだありません</translation>
    </message>
</context>
<context>
    <name>PopDockBase</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>Pop/Dock</source>
        <translation>分離/結合</translation>
    </message>
</context>
<context>
    <name>ProcCtrl</name>
    <message>
        <source>Proc Control</source>
        <translation>処理制御</translation>
    </message>
    <message>
        <source>CT Proc. Ctrl : </source>
        <translation>CT処理制御 : </translation>
    </message>
    <message>
        <source>Threads</source>
        <translation>スレッド</translation>
    </message>
    <message>
        <source>Slice : </source>
        <translation>スライス : </translation>
    </message>
    <message>
        <source>Current</source>
        <translation>現在</translation>
    </message>
    <message>
        <source>[#]</source>
        <translation>[#]</translation>
    </message>
    <message>
        <source>Auto Exec</source>
        <translation>自動実行</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>間隔</translation>
    </message>
    <message>
        <source>Rotation : </source>
        <translation>回転 : </translation>
    </message>
    <message>
        <source>Center</source>
        <translation>中心</translation>
    </message>
    <message>
        <source>  Ax</source>
        <translation>  軸</translation>
    </message>
    <message>
        <source>H</source>
        <translation>横</translation>
    </message>
    <message>
        <source>V</source>
        <translation>縦</translation>
    </message>
    <message>
        <source>Record. COR</source>
        <translation>回転中心の記録</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>記録</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>消去</translation>
    </message>
    <message>
        <source>Angle Orig : </source>
        <translation>角度原点 : </translation>
    </message>
    <message>
        <source>[deg]</source>
        <translation>[度]</translation>
    </message>
    <message>
        <source>Data Set :  </source>
        <translation>データセット :  </translation>
    </message>
    <message>
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>Imgs</source>
        <translation>枚</translation>
    </message>
    <message>
        <source>Partial</source>
        <translation>部分</translation>
    </message>
    <message>
        <source>Using Images[#]</source>
        <translation>使用枚数[#]</translation>
    </message>
    <message>
        <source>Start [#]</source>
        <translation>開始 [#]</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>Find the centre of rotation of the current slice from its sinogram; the centre is set only when the estimate is confident</source>
        <translation>現在のスライスのサイノグラムから回転中心を求めます。推定が確かな場合のみ中心を設定します</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>スキャン</translation>
    </message>
    <message>
        <source>Reconstruct the current slice at trial centres on all workers and plot how sharp each one is</source>
        <translation>試行中心ごとに現在のスライスを全ワーカーで再構成し、それぞれの鮮明さをプロットします</translation>
    </message>
    <message>
        <source>Auto Tilt</source>
        <translation>自動傾き</translation>
    </message>
    <message>
        <source>Find the centre at the first and the last slice of the range and record both, so that the centre follows a tilted axis</source>
        <translation>範囲の最初と最後のスライスで中心を求めて両方を記録し、傾いた回転軸に中心が追従するようにします</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>フィルタ</translation>
    </message>
    <message>
        <source>No Padding</source>
        <translation>パディングなし</translation>
    </message>
    <message>
        <source>Zero Padding</source>
        <translation>ゼロパディング</translation>
    </message>
    <message>
        <source>Edge Padding</source>
        <translation>端値パディング</translation>
    </message>
    <message>
        <source>Extend every sinogram row before filtering: without padding the filter wraps round the row and the slice sits slightly low</source>
        <translation>フィルタ処理の前にサイノグラムの各行を延長します。パディングなしではフィルタが行の端で折り返し、スライスの値がわずかに低くなります</translation>
    </message>
    <message>
        <source>Ram-Lak</source>
        <translation>Ram-Lak</translation>
    </message>
    <message>
        <source>Shepp-Logan</source>
        <translation>Shepp-Logan</translation>
    </message>
    <message>
        <source>Cosine</source>
        <translation>コサイン</translation>
    </message>
    <message>
        <source>Hamming</source>
        <translation>ハミング</translation>
    </message>
    <message>
        <source>Hann</source>
        <translation>ハン</translation>
    </message>
    <message>
        <source>Window of the ramp filter: from Ram-Lak (sharpest) to Hann (least noise)</source>
        <translation>ランプフィルタの窓関数: Ram-Lak（最も鮮明）から Hann（最も低ノイズ）まで</translation>
    </message>
    <message>
        <source>Ring Removal</source>
        <translation>リング除去</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>Width in detector pixels of the stripe filter applied to every sinogram; about 21 to 31 for a 2048-pixel line, 0 for off</source>
        <translation>各サイノグラムに適用する縞除去フィルタの幅（検出器ピクセル）。2048ピクセルの行では21〜31程度、0でオフ</translation>
    </message>
    <message>
        <source>Follow Rec.</source>
        <translation>記録追従</translation>
    </message>
    <message>
        <source>Reconstruct every slice at the centre on the line through the two recorded centres (a tilted axis) instead of at the one centre</source>
        <translation>一つの中心ではなく、二つの記録した中心を結ぶ直線上の中心（傾いた回転軸）で各スライスを再構成します</translation>
    </message>
    <message>
        <source>Double</source>
        <translation>倍精度</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>単精度</translation>
    </message>
    <message>
        <source>Precision of the CT2 reconstruction: single is about twice as fast and within 1e-5 of a slice&apos;s value range</source>
        <translation>CT2 再構成の精度: 単精度は約 2 倍速く、スライスの値域の 1e-5 以内で倍精度と一致します</translation>
    </message>
    <message>
        <source>Precision</source>
        <translation>精度</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>energy [eV]</source>
        <translation>エネルギー [eV]</translation>
    </message>
</context>
<context>
    <name>RawDisp</name>
    <message>
        <source>Clear Sel.</source>
        <translation>選択解除</translation>
    </message>
    <message>
        <source>Forget the selection made with Shift + drag (as Shift + right click does); the regions and slice range it set stay</source>
        <translation>Shift + ドラッグで作った選択を解除します（Shift + 右クリックと同じ）。選択で設定した領域とスライス範囲はそのまま残ります</translation>
    </message>
</context>
<context>
    <name>SeekCtrl</name>
    <message>
        <source>SeekCtrl</source>
        <translation>画像選択</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>SelectAFile</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>消去</translation>
    </message>
    <message>
        <source>Img file (*.img)</source>
        <translation>Img ファイル (*.img)</translation>
    </message>
    <message>
        <source>Tiff file (*.tif *.tiff)</source>
        <translation>Tiff ファイル (*.tif *.tiff)</translation>
    </message>
    <message>
        <source>Any file (* *.*)</source>
        <translation>すべてのファイル (* *.*)</translation>
    </message>
</context>
<context>
    <name>SelectAImgFileBase</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>Exp Time</source>
        <translation>露光時間</translation>
    </message>
    <message>
        <source>[s]</source>
        <translation>[秒]</translation>
    </message>
    <message>
        <source>Show Img</source>
        <translation>画像表示</translation>
    </message>
</context>
<context>
    <name>SelectDataDir</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>KWZ Std.</source>
        <translation>KWZ標準</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Pattern</source>
        <translation>パターン</translation>
    </message>
    <message>
        <source>Sel. Data Dir.</source>
        <translation>データフォルダ選択</translation>
    </message>
</context>
<context>
    <name>SelectDataFiles</name>
    <message>
        <source>SelectDataFiles</source>
        <translation>データファイル選択</translation>
    </message>
    <message>
        <source>Data Select</source>
        <translation>データ選択</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新規</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>keep Conds.</source>
        <translation>条件保持</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>消去</translation>
    </message>
    <message>
        <source>Exp. Time[s]</source>
        <translation>露光時間[秒]</translation>
    </message>
    <message>
        <source>Multi.</source>
        <translation>複数回</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;When Checked : The first file in the list will be read multitimes ( ex. 180 times )&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;チェック時 : リストの最初のファイルを複数回読み込みます（例: 180回）&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Itex File (*.img)</source>
        <translation>Itex ファイル (*.img)</translation>
    </message>
    <message>
        <source>Tiff File (*.tif *.tiff)</source>
        <translation>Tiff ファイル (*.tif *.tiff)</translation>
    </message>
    <message>
        <source>HDF5 File (*.h5 *.hdf5 *.nxs)</source>
        <translation>HDF5 ファイル (*.h5 *.hdf5 *.nxs)</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>行</translation>
    </message>
    <message>
        <source>Detector rows to load, from and to (with a horizontal rotation axis: columns); empty loads them all. Slice numbers stay those of the whole detector.</source>
        <translation>読み込む検出器の行（開始と終了。回転軸が水平のときは列）。空欄ならすべて読み込みます。スライス番号は検出器全体の番号のままです。</translation>
    </message>
    <message>
        <source>all</source>
        <translation>全て</translation>
    </message>
    <message>
        <source>Any Files (* *.*)</source>
        <translation>すべてのファイル (* *.*)</translation>
    </message>
</context>
<context>
    <name>SelectDir</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>Sel. Dir</source>
        <translation>フォルダ選択</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>Loading first Data Set</source>
        <translation>最初のデータセットを読込中</translation>
    </message>
    <message>
        <source>Loading next Data Set</source>
        <translation>次のデータセットを読込中</translation>
    </message>
    <message>
        <source>mean of the flat frames of %1</source>
        <translation>%1 のフラットフレームの平均</translation>
    </message>
    <message>
        <source>mean of the dark frames of %1</source>
        <translation>%1 のダークフレームの平均</translation>
    </message>
</context>
<context>
    <name>Sinogram</name>
    <message>
        <source>Sinogram</source>
        <translation>サイノグラム</translation>
    </message>
    <message>
        <source>Gen Image</source>
        <translation>画像生成</translation>
    </message>
    <message>
        <source>CoR</source>
        <translation>回転中心</translation>
    </message>
    <message>
        <source>Gen Fou. Sinogram</source>
        <translation>フーリエ変換サイノグラム生成</translation>
    </message>
    <message>
        <source>Ring removal: size %1 (the picture shows the data before it)</source>
        <translation>リング除去: サイズ %1（画像は除去前のデータを表示）</translation>
    </message>
</context>
<context>
    <name>SlicesCtrl</name>
    <message>
        <source>Load Slices</source>
        <translation>スライス読込</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Show Volume</source>
        <translation>ボリューム表示</translation>
    </message>
    <message>
        <source>Show C. Section</source>
        <translation>断面表示</translation>
    </message>
    <message>
        <source>Show Frame</source>
        <translation>枠表示</translation>
    </message>
    <message>
        <source>Color Scale: </source>
        <translation>カラースケール: </translation>
    </message>
    <message>
        <source>Cross Section</source>
        <translation>断面</translation>
    </message>
    <message>
        <source>Fix Dir.</source>
        <translation>方向固定</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>V Color</source>
        <translation>V 色</translation>
    </message>
    <message>
        <source>S Color</source>
        <translation>S 色</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Opacity of the object. &lt;/p&gt;&lt;p&gt;255 : no transpparency (anything behind is invisible )&lt;/p&gt;&lt;p&gt;0 : perfectry transparent ( the object itself is invisible )&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;物体の不透明度。&lt;/p&gt;&lt;p&gt;255 : 透明度なし (後ろにあるものは見えない)&lt;/p&gt;&lt;p&gt;0 : 完全に透明 (物体自体が見えない)&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Show Setup %1</source>
        <translation>設定 %1 を表示</translation>
    </message>
    <message>
        <source>Select Data Files</source>
        <translation>データファイル選択</translation>
    </message>
    <message>
        <source>Data Files (*.dat *.png)</source>
        <translation>データファイル (*.dat *.png)</translation>
    </message>
    <message>
        <source>Any Files (* *.*)</source>
        <translation>全てのファイル (* *.*)</translation>
    </message>
    <message>
        <source>Select Volume Color</source>
        <translation>ボリュームの色を選択</translation>
    </message>
    <message>
        <source>Select Section Color</source>
        <translation>断面の色を選択</translation>
    </message>
    <message>
        <source>min</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>0.0</source>
        <translation>0.0</translation>
    </message>
    <message>
        <source>background-color: rgb(255, 255, 255);</source>
        <translation>background-color: rgb(255, 255, 255);</translation>
    </message>
    <message>
        <source>[</source>
        <translation>[</translation>
    </message>
    <message>
        <source> :</source>
        <translation> :</translation>
    </message>
    <message>
        <source>100.0</source>
        <translation>100.0</translation>
    </message>
    <message>
        <source>%]</source>
        <translation>%]</translation>
    </message>
    <message>
        <source>max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>a</source>
        <translation>a</translation>
    </message>
    <message>
        <source>255</source>
        <translation>255</translation>
    </message>
</context>
<context>
    <name>XafsBatch</name>
    <message>
        <source>Data Loading</source>
        <translation>データ読込</translation>
    </message>
    <message>
        <source>Calculating</source>
        <translation>計算中</translation>
    </message>
    <message>
        <source>Finished Calc.</source>
        <translation>計算終了</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>終了</translation>
    </message>
</context>
<context>
    <name>XanesWindow</name>
    <message>
        <source>Make Maps</source>
        <translation>マップ作成</translation>
    </message>
    <message>
        <source>absorbance</source>
        <translation>吸光度</translation>
    </message>
    <message>
        <source>normalised</source>
        <translation>規格化</translation>
    </message>
    <message>
        <source>XANES Maps</source>
        <translation>XANESマップ</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Add Reference</source>
        <translation>標準スペクトル追加</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>消去</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>シリーズ</translation>
    </message>
    <message>
        <source>Slice</source>
        <translation>スライス</translation>
    </message>
    <message>
        <source>Edge [eV]</source>
        <translation>吸収端 [eV]</translation>
    </message>
    <message>
        <source>References</source>
        <translation>標準スペクトル</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>マップ</translation>
    </message>
    <message>
        <source>Energy [eV]</source>
        <translation>エネルギー [eV]</translation>
    </message>
    <message>
        <source>DX</source>
        <translation>DX</translation>
    </message>
    <message>
        <source>DY</source>
        <translation>DY</translation>
    </message>
    <message>
        <source>Apply Shifts</source>
        <translation>シフト適用</translation>
    </message>
    <message>
        <source>Write the shifts as listed and make the maps with them</source>
        <translation>一覧のシフトを書き出し、それを使ってマップを作成します</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>位置合わせ</translation>
    </message>
    <message>
        <source>Find the shifts by registration again</source>
        <translation>位置合わせでシフトを求め直します</translation>
    </message>
    <message>
        <source>Export Spectrum</source>
        <translation>スペクトル書出</translation>
    </message>
    <message>
        <source>Text (*.txt *.dat)</source>
        <translation>テキスト (*.txt *.dat)</translation>
    </message>
    <message>
        <source>Export Fractions</source>
        <translation>分率書出</translation>
    </message>
    <message>
        <source>Making the maps ...</source>
        <translation>マップを作成中 ...</translation>
    </message>
    <message>
        <source>Series of slices</source>
        <translation>スライスのシリーズ</translation>
    </message>
    <message>
        <source>Reference spectrum</source>
        <translation>標準スペクトル</translation>
    </message>
    <message>
        <source>Text (*.txt *.dat *.nor);;All (*)</source>
        <translation>テキスト (*.txt *.dat *.nor);;すべて (*)</translation>
    </message>
    <message>
        <source>No maps: %1</source>
        <translation>マップなし: %1</translation>
    </message>
    <message>
        <source>Slice %1: %2 energies, %3 of %4 points masked</source>
        <translation>スライス %1: %2 エネルギー、%4 点中 %3 点をマスク</translation>
    </message>
    <message>
        <source>point (%1, %2)</source>
        <translation>点 (%1, %2)</translation>
    </message>
    <message>
        <source>mean from (%1, %2) to (%3, %4)</source>
        <translation>(%1, %2) から (%3, %4) の平均</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>data</source>
        <translation>データ</translation>
    </message>
    <message>
        <source>pre-edge</source>
        <translation>吸収端前</translation>
    </message>
    <message>
        <source>post-edge</source>
        <translation>吸収端後</translation>
    </message>
    <message>
        <source>fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>%1 (masked)</source>
        <translation>%1 （マスク）</translation>
    </message>
    <message>
        <source>%1: edge jump %2, E0 %3 eV</source>
        <translation>%1: 吸収端ジャンプ %2、E0 %3 eV</translation>
    </message>
    <message>
        <source>R-factor %1</source>
        <translation>R因子 %1</translation>
    </message>
    <message>
        <source>DZ</source>
        <translation>DZ</translation>
    </message>
    <message>
        <source>The shift of row %1 is no number within the slice</source>
        <translation>%1 行目のシフトがスライス内の数値ではありません</translation>
    </message>
</context>
</TS>
