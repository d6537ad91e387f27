<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>vantrel::app</name>
    <message>
        <source>抓取</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>下载方式</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>浏览器会话</source>
        <translation>Browser session</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>只保存地址包含</source>
        <translation>Address filter</translation>
    </message>
    <message>
        <source>只保存地址中含有其中一个词的图片；词之间用空格隔开，不分大小写</source>
        <translation>Keep only the pictures whose address holds one of these words; separate the words with blanks; capitals and small letters count the same</translation>
    </message>
    <message>
        <source>需要去除了文字</source>
        <translation>Text to remove</translation>
    </message>
    <message>
        <source>从每张图片的文件名中去掉这段文字</source>
        <translation>This text is taken out of every picture&apos;s file name</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>窗口文字的语言，下次启动时生效</source>
        <translation>The language of the window&apos;s texts; takes effect at the next start</translation>
    </message>
    <message>
        <source>保存到</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>图片保存在这个文件夹里以网站命名的文件夹中；空着则保存在程序自己选的地方。从下一次下载起生效</source>
        <translation>Pictures go into folders named after their site inside this folder; left empty, the program chooses the place. Takes effect from the next download</translation>
    </message>
    <message>
        <source>取真实图片地址</source>
        <translation>Real picture addresses</translation>
    </message>
    <message>
        <source>懒加载的图片取 data-src 等属性中的真实地址，多尺寸的图片（srcset）取最大的一张，背景图片也一并列出；不列出 data: 地址</source>
        <translation>Lazily loaded pictures give the real address from data-src and the like, pictures in several sizes (srcset) the largest; background pictures are listed too; data: addresses never</translation>
    </message>
    <message>
        <source>网页载入完即取</source>
        <translation>Capture once loaded</translation>
    </message>
    <message>
        <source>网页载入完成、约200毫秒没有新的网络请求后立即抓取；网页打开时间只作为最长的等待</source>
        <translation>Capture a page once it has loaded and made no new network request for about 200 ms; the page-open time is only the longest wait</translation>
    </message>
    <message>
        <source>按内容定扩展名</source>
        <translation>Extension by content</translation>
    </message>
    <message>
        <source>按图片内容(JPEG、PNG、GIF、WebP、AVIF、BMP、SVG)或其类型定文件扩展名；否则一律 .jpg</source>
        <translation>Choose the file extension by the picture&apos;s content (JPEG, PNG, GIF, WebP, AVIF, BMP, SVG) or its type; otherwise always .jpg</translation>
    </message>
    <message>
        <source>跳过已下载过的图片</source>
        <translation>Skip pictures saved before</translation>
    </message>
    <message>
        <source>记下每张保存过的图片地址；再遇到时，只要文件还在就不再下载</source>
        <translation>Remember the address of every saved picture; skip it later while its file is still there</translation>
    </message>
    <message>
        <source>失败重试次数</source>
        <translation>Retries after a failure</translation>
    </message>
    <message>
        <source>下载失败的图片在本次下载中再试几次，间隔 1、2、4… 秒(最多 60 秒)；404、410 不重试</source>
        <translation>How often a failed picture is tried again in the same run, after 1, 2, 4… s (at most 60 s); 404 and 410 are not retried</translation>
    </message>
    <message>
        <source>超时只算停顿</source>
        <translation>Time limit counts stalls only</translation>
    </message>
    <message>
        <source>下载限时只计算收不到数据的时间：停顿超过限时才放弃，数据一直在来就继续(最多 1 小时)</source>
        <translation>The download time limit counts only time without data: a picture is given up after that long a stall; while data comes it goes on (at most 1 hour)</translation>
    </message>
    <message>
        <source>同时下载数</source>
        <translation>Pictures at once</translation>
    </message>
    <message>
        <source>同时下载的图片数；1 为一张接一张下载。下载延时在同时下载时按网站计算</source>
        <translation>How many pictures are fetched at the same time; 1 fetches one after another. With more, the download delay counts per site</translation>
    </message>
    <message>
        <source>每个网站最多</source>
        <translation>At most per site</translation>
    </message>
    <message>
        <source>同时下载时，同一网站最多同时下载的图片数</source>
        <translation>With several pictures at once, at most this many from the same site at the same time</translation>
    </message>
    <message>
        <source>启动时恢复待下载图片</source>
        <translation>Restore pending pictures at start</translation>
    </message>
    <message>
        <source>关闭时记下还没下载的图片，下次启动时放回列表</source>
        <translation>Keep the pictures not yet downloaded when the window closes and put them back in the list at the next start</translation>
    </message>
    <message>
        <source>来源网页作Referer</source>
        <translation>Page as Referer</translation>
    </message>
    <message>
        <source>下载图片时把发现图片的网页地址作为Referer发送，而不是图片自己的地址</source>
        <translation>Send the address of the page a picture was found on as its Referer, not the picture&apos;s own address</translation>
    </message>
    <message>
        <source>下载用浏览器标识</source>
        <translation>Browser&apos;s identity</translation>
    </message>
    <message>
        <source>下载图片时发送内置浏览器的User-Agent，而不是固定的标识</source>
        <translation>Send the built-in browser&apos;s User-Agent instead of the fixed one</translation>
    </message>
    <message>
        <source>完成时通知</source>
        <translation>Notify when done</translation>
    </message>
    <message>
        <source>下载或翻页抓取用了10秒以上、结束时窗口不在前台，就发一条桌面通知；下载时任务栏图标显示进度</source>
        <translation>When a download or a crawl took more than 10 seconds and ends while the window is in the background, the desktop shows a notice; during a download the launcher shows its progress</translation>
    </message>
    <message>
        <source>文件名模板</source>
        <translation>File name template</translation>
    </message>
    <message>
        <source>空着则为标题加序号。可用 {标题} {序号} {序号:03} {网站} {网页标题} {原文件名} {日期}，{/} 分出子文件夹；扩展名照常添加</source>
        <translation>Empty: caption and position. Fields: {caption} {position} {position:03} {site} {page title} {file name} {date}; {/} makes a sub-folder; the extension is added as always</translation>
    </message>
    <message>
        <source>记录来源</source>
        <translation>Record origin</translation>
    </message>
    <message>
        <source>在每张保存的图片上记下图片地址和来源网页(扩展属性 user.xdg.origin.url、user.xdg.referrer.url)，并在网站文件夹的 vantrel-sources.tsv 中记一行</source>
        <translation>Mark every saved picture with its address and the page it was found on (extended attributes user.xdg.origin.url, user.xdg.referrer.url), and add a line for it to vantrel-sources.tsv in the site&apos;s folder</translation>
    </message>
    <message>
        <source>显示图片信息</source>
        <translation>Show picture facts</translation>
    </message>
    <message>
        <source>在图片列表中显示每张图片的尺寸、大小、类型和小预览；这些在抓取后从网上读取图片开头得知</source>
        <translation>Show each picture&apos;s size, bytes, type and a small preview in the list; they are read from the start of each picture after a capture</translation>
    </message>
    <message>
        <source>最小宽度</source>
        <translation>Minimum width</translation>
    </message>
    <message>
        <source>宽度小于此值(像素)的图片不列出；0 为不限</source>
        <translation>Pictures narrower than this (pixels) are not listed; 0 for no limit</translation>
    </message>
    <message>
        <source>最小高度</source>
        <translation>Minimum height</translation>
    </message>
    <message>
        <source>高度小于此值(像素)的图片不列出；0 为不限</source>
        <translation>Pictures lower than this (pixels) are not listed; 0 for no limit</translation>
    </message>
    <message>
        <source>最小字节</source>
        <translation>Minimum bytes</translation>
    </message>
    <message>
        <source>小于此字节数的图片不列出；0 为不限</source>
        <translation>Pictures smaller than this many bytes are not listed; 0 for no limit</translation>
    </message>
    <message>
        <source>自动识别区域</source>
        <translation>Find the area</translation>
    </message>
    <message>
        <source>抓取时不用标记的位置，由程序从网页上找出放图片的区域：列表页找一组相似的图片链接，内容页找主要的大图；找到的区域会被框出</source>
        <translation>Captures take the area the program finds on the page instead of the marked point: a group of similar picture links on a list page, the main pictures on a content page; the area found is outlined</translation>
    </message>
    <message>
        <source>自动翻页</source>
        <translation>Follow next pages</translation>
    </message>
    <message>
        <source>列表框为空时点“下载”：从当前网页起抓取，并自动打开下一页，直到没有下一页、页面重复或达到“共有多少页”；分成多页的内容页也逐页抓取</source>
        <translation>&quot;Crawl&quot; with an empty page list captures the current page and opens its next pages by itself, until there is no next page, a page repeats or the page count is reached; a content page split over several pages is taken page by page too</translation>
    </message>
</context>
<context>
    <name>vantrel::app::Texts</name>
    <message>
        <source>信息：</source>
        <translation>Information:</translation>
    </message>
    <message>
        <source>请选择要处理的区域后继续！</source>
        <translation>Please mark the area to work on, then try again!</translation>
    </message>
    <message>
        <source>坐标不正确！</source>
        <translation>The point is not valid!</translation>
    </message>
    <message>
        <source>共%1张图片 %2张待下载</source>
        <translation>Pictures: %1, pending: %2</translation>
    </message>
    <message>
        <source>正在打开..</source>
        <translation>Opening..</translation>
    </message>
    <message>
        <source>Vantrel图片下载工具- </source>
        <translation>Vantrel Picture Downloader - </translation>
    </message>
    <message>
        <source>只保存地址包含</source>
        <translation>Address filter</translation>
    </message>
    <message>
        <source>需要去除了文字</source>
        <translation>Text to remove</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>暂无选项</source>
        <translation>No options yet</translation>
    </message>
    <message>
        <source>转到</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>(&amp;1)选择内容</source>
        <translation>(&amp;1) Content</translation>
    </message>
    <message>
        <source>(&amp;2)选择列表</source>
        <translation>(&amp;2) List</translation>
    </message>
    <message>
        <source>(&amp;3)保存选择区域</source>
        <translation>(&amp;3) Save marked area</translation>
    </message>
    <message>
        <source>开始下载图片</source>
        <translation>Start download</translation>
    </message>
    <message>
        <source>Vantrel 开始页</source>
        <translation>Vantrel start page</translation>
    </message>
    <message>
        <source>三步下载网页上的图片</source>
        <translation>A page&apos;s pictures in three steps</translation>
    </message>
    <message>
        <source>在上面的地址栏输入网页地址，按回车或点“%1”打开网页。</source>
        <translation>Type the address of a page into the bar above and press Enter or click “%1”.</translation>
    </message>
    <message>
        <source>点“%1”或“%2”，在网页上点一下放图片的区域，再点“%3”：区域里的图片就列进左边的清单。</source>
        <translation>Click “%1” or “%2”, click the part of the page that holds the pictures, then click “%3”: the pictures of that part go into the checklist on the left.</translation>
    </message>
    <message>
        <source>点“%1”：图片保存到以网站命名的文件夹里。</source>
        <translation>Click “%1”: the pictures are saved in a folder named after the site.</translation>
    </message>
    <message>
        <source>左边的面板可以拖动浏览器左边缘的竖条拉开，也可以在竖条上双击两次打开。</source>
        <translation>The panel on the left opens when you drag the bar at the left edge of the browser to the right, or when you double-click that bar twice.</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Opts</translation>
    </message>
    <message>
        <source>内容页</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>列表位置</source>
        <translation>List point</translation>
    </message>
    <message>
        <source>内容位置</source>
        <translation>Content point</translation>
    </message>
    <message>
        <source>共有多少页</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>页面地址{*}号表示页码</source>
        <translation>Address, {*} = page</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Crawl</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>网页打开时间(根据网速调整)</source>
        <translation>Page load time (ms)</translation>
    </message>
    <message>
        <source>下载图片延时</source>
        <translation>Delay per picture (ms)</translation>
    </message>
    <message>
        <source>图片下载</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>图片地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Vantrel图片批量下载 v1.0</source>
        <translation>Vantrel Picture Batch Downloader v1.0</translation>
    </message>
    <message>
        <source>后退</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>前进</source>
        <translation>Fwd</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>正在准备..</source>
        <translation>Preparing..</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>清除下载记录</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>忘记所有下载过的图片地址(选项“跳过已下载过的图片”用到)</source>
        <translation>Forget every picture address saved before (used by “Skip pictures saved before”)</translation>
    </message>
    <message>
        <source>下载记录已清除</source>
        <translation>Download history cleared</translation>
    </message>
    <message>
        <source>下载记录无法清除</source>
        <translation>The download history could not be cleared</translation>
    </message>
    <message>
        <source>待下载列表已损坏，无法移开；列表从空开始</source>
        <translation>The saved list of pending pictures is damaged and could not be moved aside; the list starts empty</translation>
    </message>
    <message>
        <source>待下载列表已损坏，已移到 %1；列表从空开始</source>
        <translation>The saved list of pending pictures is damaged and was moved to %1; the list starts empty</translation>
    </message>
    <message>
        <source>下载完成：成功 %1 张，失败 %2 张</source>
        <translation>Download finished: %1 saved, %2 failed</translation>
    </message>
    <message>
        <source>无法创建文件夹</source>
        <translation>The folder could not be created</translation>
    </message>
    <message>
        <source>超时或连接失败</source>
        <translation>Timed out or no connection</translation>
    </message>
    <message>
        <source>数据不完整</source>
        <translation>Incomplete data</translation>
    </message>
    <message>
        <source>空响应</source>
        <translation>Empty response</translation>
    </message>
    <message>
        <source>不是图片</source>
        <translation>Not a picture</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>Could not be written</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>下载失败：</source>
        <translation>Download failed: </translation>
    </message>
    <message>
        <source>在窗口中打开…</source>
        <translation>Open in a window…</translation>
    </message>
    <message>
        <source>在一个大窗口中查看和修改这些选项，每个选项的说明写在它旁边</source>
        <translation>See and change these options in a large window, with each option&apos;s explanation beside it</translation>
    </message>
    <message>
        <source>选项 - Vantrel</source>
        <translation>Options - Vantrel</translation>
    </message>
    <message>
        <source>页面列表</source>
        <translation>Page list</translation>
    </message>
    <message>
        <source>翻页抓取完成：%1</source>
        <translation>Crawl finished: %1</translation>
    </message>
    <message>
        <source>模板有误：没有字段 %1；仍用标题加序号</source>
        <translation>Template error: there is no field %1; pictures keep caption and position</translation>
    </message>
    <message>
        <source>模板有误：%1 缺少 }；仍用标题加序号</source>
        <translation>Template error: %1 lacks its }; pictures keep caption and position</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>网页</source>
        <translation>Web page</translation>
    </message>
    <message>
        <source>已按尺寸筛掉 %1 张图片</source>
        <translation>%1 pictures left out by size</translation>
    </message>
    <message>
        <source>按尺寸筛选</source>
        <translation>Filter by size</translation>
    </message>
    <message>
        <source>把已知尺寸或大小低于最小宽度、最小高度、最小字节的图片从列表中去掉</source>
        <translation>Take off the list the pictures whose known size is below the minimum width, height or bytes</translation>
    </message>
    <message>
        <source>适合大多数网站</source>
        <translation>Suits most sites</translation>
    </message>
    <message>
        <source>一次打开真实网站需要的选项：取真实图片地址、网页载入完即取、按内容定扩展名、来源网页作Referer、跳过已下载过的图片、失败重试 2 次、同时下载 4 张、自动识别区域、自动翻页</source>
        <translation>Turns on what real sites need in one click: real picture addresses, capture once loaded, extension by content, page as Referer, skip saved pictures, 2 retries, 4 pictures at once, find the area, follow next pages</translation>
    </message>
    <message>
        <source>已打开适合大多数网站的选项</source>
        <translation>The options for most sites are on</translation>
    </message>
    <message>
        <source>不想标记区域？在“选项”页点“%1”：程序自己找出放图片的区域，在“列表”页点“下载”时还会自动翻页。</source>
        <translation>Rather not mark areas? Click &quot;%1&quot; on the page &quot;Opts&quot;: the program finds the pictures&apos; area by itself, and &quot;Crawl&quot; on the page &quot;List&quot; follows the next pages too.</translation>
    </message>
    <message>
        <source>没有找到放图片的区域：%1</source>
        <translation>No area of pictures found: %1</translation>
    </message>
    <message>
        <source>网页没有及时回应</source>
        <translation>a page did not answer in time</translation>
    </message>
    <message>
        <source>网页没有及时回应，没有取到它的图片：%1</source>
        <translation>The page did not answer in time; none of its pictures were taken: %1</translation>
    </message>
    <message>
        <source>自动翻页：当前标签页没有打开网页</source>
        <translation>Follow next pages: the current tab shows no web page</translation>
    </message>
    <message>
        <source>没有下一页</source>
        <translation>no next page</translation>
    </message>
    <message>
        <source>没有下一页，只有“加载更多”按钮</source>
        <translation>no next page, only a &quot;load more&quot; button</translation>
    </message>
    <message>
        <source>下一页不在本网站</source>
        <translation>the next page is on another site</translation>
    </message>
    <message>
        <source>下一页是另一组图片</source>
        <translation>the next page is another set of pictures</translation>
    </message>
    <message>
        <source>下一页已经抓取过</source>
        <translation>the next page was taken before</translation>
    </message>
    <message>
        <source>页面没有新的图片</source>
        <translation>the page brought no new pictures</translation>
    </message>
    <message>
        <source>已到页数上限</source>
        <translation>page limit reached</translation>
    </message>
    <message>
        <source>自动翻页结束：共 %1 页（%2）</source>
        <translation>Following pages done: %1 pages (%2)</translation>
    </message>
</context>
</TS>
