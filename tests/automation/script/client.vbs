' A script client of the automation server, run by the Windows script host:
'   cscript //nologo client.vbs CALLS MODULE
' CALLS is the call list (calls.txt), MODULE the DLL; both relative to the
' current directory or Z: paths (the host reads an absolute Unix path as a
' switch). The module is registered with regsvr32, objects are made by
' ProgID, every argument goes as a script variable (by reference) and every
' result is printed, one line per call, as script_driver prints it on POSIX.
'
' The host prints nothing and exits 0 on a runtime error, so every step is
' checked here: a failed step prints an ERROR line and counts; the last line
' is the sentinel "END" and the exit status the number of failures.
Option Explicit
On Error Resume Next

Dim failures, objects, values, shell, module
failures = 0
Set objects = CreateObject("Scripting.Dictionary")
Set values = CreateObject("Scripting.Dictionary")
Set shell = CreateObject("WScript.Shell")
module = WScript.Arguments(1)

' A text as printed: printable ASCII as it is, \ as /, any other character
' as \xNN of its byte in the code page.
Function Shown(v)
  Dim s, i, c, out
  If IsEmpty(v) Or IsNull(v) Then
    Shown = ""
    Exit Function
  End If
  s = CStr(v)
  out = ""
  For i = 1 To Len(s)
    c = Mid(s, i, 1)
    If c = "\" Then
      out = out & "/"
    ElseIf Asc(c) >= 32 And Asc(c) <= 126 Then
      out = out & c
    Else
      out = out & "\x" & Right("0" & Hex(Asc(c) And 255), 2)
    End If
  Next
  Shown = out
End Function

' The value of a "text" token: \xNN is the byte NN.
Function TextOf(token)
  Dim s, i, out
  s = Mid(token, 2, Len(token) - 2)
  out = ""
  i = 1
  Do While i <= Len(s)
    If Mid(s, i, 2) = "\x" Then
      out = out & Chr(CLng("&H" & Mid(s, i + 2, 2)))
      i = i + 4
    Else
      out = out & Mid(s, i, 1)
      i = i + 1
    End If
  Loop
  TextOf = out
End Function

' Splits a line at spaces outside quotes, into a dictionary keyed 0, 1, ...
' (Wine's script engine crashes on ReDim inside a procedure).
Function Tokens(line)
  Dim list, i, c, quoted, current
  Set list = CreateObject("Scripting.Dictionary")
  current = ""
  quoted = False
  For i = 1 To Len(line)
    c = Mid(line, i, 1)
    If c = """" Then quoted = Not quoted
    If c = " " And Not quoted Then
      If current <> "" Then list.Add list.Count, current
      current = ""
    Else
      current = current & c
    End If
  Next
  If current <> "" Then list.Add list.Count, current
  Set Tokens = list
End Function

Sub Failed(what)
  WScript.Echo what & " ERROR " & Hex(Err.Number)
  failures = failures + 1
  Err.Clear
End Sub

Sub Register(undo)
  On Error Resume Next
  Dim code, what
  If undo Then what = "unregister" Else what = "register"
  If undo Then
    code = shell.Run("regsvr32 /s /u " & module, 0, True)
  Else
    code = shell.Run("regsvr32 /s " & module, 0, True)
  End If
  If Err.Number <> 0 Then
    Failed what
  Else
    WScript.Echo what & " " & code
    If code <> 0 Then failures = failures + 1
  End If
End Sub

Sub MakeObject(name, progId)
  On Error Resume Next
  Dim o
  Err.Clear
  Set o = CreateObject(progId)
  If Err.Number <> 0 Then
    WScript.Echo "new " & name & " refused"
    Err.Clear
  Else
    objects.Add name, o
    WScript.Echo "new " & name & " ok"
  End If
End Sub

' Calls a method with the arguments in a(); the script host passes each
' element by reference, as it does any variable.
Function CallMethod(o, method, a, n)
  Dim rc
  rc = Empty
  Select Case method & "/" & n
    Case "CheckCRC/2": rc = o.CheckCRC(a(0), a(1))
    Case "CloseCatalog/1": rc = o.CloseCatalog(a(0))
    Case "CloseFile/1": rc = o.CloseFile(a(0))
    Case "EditFileVer/4": rc = o.EditFileVer(a(0), a(1), a(2), a(3))
    Case "FreeTypeTree/1": rc = o.FreeTypeTree(a(0))
    Case "GetCatalogInfo/7": rc = o.GetCatalogInfo(a(0), a(1), a(2), a(3), a(4), a(5), a(6))
    Case "GetFileVersion/13": rc = o.GetFileVersion(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11), a(12))
    Case "GetFileHdrInfo/9": rc = o.GetFileHdrInfo(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8))
    Case "GetFloatDetails/3": rc = o.GetFloatDetails(a(0), a(1), a(2))
    Case "GetLangFileInfo/3": rc = o.GetLangFileInfo(a(0), a(1), a(2))
    Case "GetNVTByName/4": rc = o.GetNVTByName(a(0), a(1), a(2), a(3))
    Case "GetResourceString/3": rc = o.GetResourceString(a(0), a(1), a(2))
    Case "GetScalarDetails/6": rc = o.GetScalarDetails(a(0), a(1), a(2), a(3), a(4), a(5))
    Case "GetTypeNameString/2": rc = o.GetTypeNameString(a(0), a(1))
    Case "GetVSKAPIErrorString/2": rc = o.GetVSKAPIErrorString(a(0), a(1))
    Case "GetVSKAPIVersion/3": rc = o.GetVSKAPIVersion(a(0), a(1), a(2))
    Case "MatchProgID/3": rc = o.MatchProgID(a(0), a(1), a(2))
    Case "NewTypeTreeNode/9": rc = o.NewTypeTreeNode(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8))
    Case "OpenCatalog/3": rc = o.OpenCatalog(a(0), a(1), a(2))
    Case "OpenFile/5": rc = o.OpenFile(a(0), a(1), a(2), a(3), a(4))
    Case "ReadTypeTreeNode/11": rc = o.ReadTypeTreeNode(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10))
    Case "ScanTypeTree/3": rc = o.ScanTypeTree(a(0), a(1), a(2))
    Case "SearchCatalog/8": rc = o.SearchCatalog(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7))
    Case "SetASCIIResource/5": rc = o.SetASCIIResource(a(0), a(1), a(2), a(3), a(4))
    Case "SetFileHdrInfo/9": rc = o.SetFileHdrInfo(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8))
    Case "SetFileVersion/5": rc = o.SetFileVersion(a(0), a(1), a(2), a(3), a(4))
    Case "SetFloatDetails/3": rc = o.SetFloatDetails(a(0), a(1), a(2))
    Case "SetLangFileInfo/2": rc = o.SetLangFileInfo(a(0), a(1))
    Case "SetNVT/3": rc = o.SetNVT(a(0), a(1), a(2))
    Case "SetScalarDetails/6": rc = o.SetScalarDetails(a(0), a(1), a(2), a(3), a(4), a(5))
    Case "SetStructUnionDetails/2": rc = o.SetStructUnionDetails(a(0), a(1))
    Case "SetTypeFileInfo/15": rc = o.SetTypeFileInfo(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11), a(12), a(13), a(14))
    Case Else: Err.Raise 438  ' no such method with that many arguments in this client
  End Select
  CallMethod = rc
End Function

' A variable's value; a variable never set is Empty, as in a script.
Function ValueOf(name)
  If values.Exists(name) Then ValueOf = values.Item(name) Else ValueOf = Empty
End Function

Sub RunCall(t)
  On Error Resume Next
  Dim o, a(31), n, i, token, rc, line
  n = t.Count - 2
  If Not objects.Exists(t.Item(0)) Then
    WScript.Echo t.Item(1) & " ERROR no object " & t.Item(0)
    failures = failures + 1
    Exit Sub
  End If
  Set o = objects.Item(t.Item(0))
  For i = 0 To n - 1
    token = t.Item(i + 2)
    If Left(token, 1) = "$" Then
      a(i) = ValueOf(token)
    ElseIf Left(token, 1) = """" Then
      a(i) = TextOf(token)
    Else
      a(i) = CLng(token)
    End If
  Next
  Err.Clear
  rc = CallMethod(o, t.Item(1), a, n)
  If Err.Number <> 0 Then
    Failed t.Item(1)
    Exit Sub
  End If
  line = t.Item(1) & " " & Shown(rc)
  For i = 0 To n - 1
    token = t.Item(i + 2)
    If Left(token, 1) = "$" Then
      values.Item(token) = a(i)
      line = line & " " & Mid(token, 2) & "=" & Shown(a(i))
    End If
  Next
  WScript.Echo line
End Sub

Dim fso, list, text, t
Set fso = CreateObject("Scripting.FileSystemObject")
Set list = fso.OpenTextFile(WScript.Arguments(0), 1)
If Err.Number <> 0 Then Failed "calls"
Do While Err.Number = 0 And Not list.AtEndOfStream
  text = Trim(list.ReadLine)
  If text <> "" And Left(text, 1) <> "#" Then
    Set t = Tokens(text)
    If t.Item(0) = "register" Then
      Register False
    ElseIf t.Item(0) = "unregister" Then
      Register True
    ElseIf t.Item(0) = "new" Then
      MakeObject t.Item(1), t.Item(2)
    Else
      RunCall t
    End If
  End If
Loop
If Err.Number <> 0 Then Failed "script"
list.Close
WScript.Echo "END"
WScript.Quit failures
