unit Doc;

interface

type
  TItem = class
  public
    procedure Reset;
  end;

  TMaker = class
  public
    /// <remarks>Written before the summary, shown after it.
    /// <para>See <see cref="TItem.Reset">the reset</see>, <see cref="TItem"/>, <see cref="Missing"/>,
    /// <see langword="nil"/>, <see href="https://example.com/a b(c)">docs_here</see>,
    /// <see href="javascript:alert(1)">bad</see>.</para>
    /// <note type="warning">Careful.</note><note type="Warning">Capital.</note><note type="custom">Own.</note><note>Plain.</note>
    /// <b>b</b> <i>i</i> <u>u</u> <strong>s</strong> <em>e</em> <ins>n</ins> <legacyBold>lb</legacyBold>
    /// <list type="bullet"><item><description>one</description></item><item><description>two</description></item></list>
    /// <list type="number"><item><description>a</description></item><item><description>b</description></item></list>
    /// <list type="table"><listheader><term>Key</term><description>Meaning</description></listheader>
    /// <item><term>K</term><description>V</description></item><item><description>skipped</description></item></list>
    /// <code>Make(1);</code><code lang="delphi"></code>
    /// <img src="pics/a.png" alt="pic"/> <paramref name="Count"/> <typeparamref name="T"/> <unknown>dropped</unknown>
    /// </remarks>
    /// <summary>  Builds *items*  from a <c>list_of</c> &lt;things&gt; [sic] {x} #1 +2 -3 !4.
    /// 12. Not a list; 1.5 and a. stay.  </summary>
    /// <preliminary/>
    /// <example>Make(2)</example>
    /// <typeparam name="T">the item type</typeparam>
    /// <param name="Count">how many</param>
    /// <param>no name</param>
    /// <returns>the list</returns>
    /// <value>unused</value>
    /// <exception cref="EArgumentException">when Count is negative</exception>
    /// <threadsafety>none</threadsafety>
    /// <seealso cref="TItem"/>
    /// <seealso href="file:///tmp/x">local</seealso>
    function Make(Count: Integer): TItem;
  end;

implementation

procedure TItem.Reset;
begin
end;

function TMaker.Make(Count: Integer): TItem;
begin
  Result := nil;
end;

end.
